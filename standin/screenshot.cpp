#include "standin/screenshot.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace standin {
namespace {

struct DeleteDC {
    void operator()(HDC dc) const noexcept { ::DeleteDC(dc); }
};
struct DeleteBitmap {
    void operator()(HBITMAP b) const noexcept { ::DeleteObject(b); }
};
struct CloseFile {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

bool saveWindowImage(HWND window, const std::wstring& bmpPath) {
    RECT r{};
    if (!::GetWindowRect(window, &r)) return false;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = ::GetDC(nullptr);
    const std::unique_ptr<HDC__, DeleteDC> memory(::CreateCompatibleDC(screen));
    const std::unique_ptr<HBITMAP__, DeleteBitmap> bitmap(::CreateCompatibleBitmap(screen, width, height));
    const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    ::BitBlt(memory.get(), 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory.get(), old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    const int lines = ::GetDIBits(screen, bitmap.get(), 0, static_cast<UINT>(height), pixels.data(),
                                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (lines != height) return false;

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    const std::unique_ptr<std::FILE, CloseFile> out(_wfopen(bmpPath.c_str(), L"wb"));
    if (!out) return false;
    return std::fwrite(&file, sizeof file, 1, out.get()) == 1 && std::fwrite(&info, sizeof info, 1, out.get()) == 1 &&
           std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
}

}  // namespace standin
