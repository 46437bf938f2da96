/*
 * Copies a rectangle of the screen through GDI and either measures how much of it is dark or
 * writes it out as a bitmap file. Both public functions work out a rectangle in screen
 * coordinates, the client area for one and the whole frame for the other, and pass it to a shared
 * helper that fills a header, a row stride and a pixel buffer. The source is the screen and not
 * the window, so whatever covers the window is captured in its place.
 */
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

// What the screen shows in `r` (screen coordinates), as bottom-up 24-bit rows.
struct Capture {
    BITMAPINFOHEADER info{};
    // Bytes from one row to the next, padding included; pixel addresses must use this and not
    // width * 3.
    int stride = 0;
    std::vector<unsigned char> pixels;
};
bool capture(const RECT& r, Capture& out) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = ::GetDC(nullptr);
    const std::unique_ptr<HDC__, DeleteDC> memory(::CreateCompatibleDC(screen));
    const std::unique_ptr<HBITMAP__, DeleteBitmap> bitmap(::CreateCompatibleBitmap(screen, width, height));
    // The old bitmap goes back after the copy because GetDIBits needs a bitmap that is not
    // selected into a device context.
    const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
    ::BitBlt(memory.get(), 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    ::SelectObject(memory.get(), old);

    out.info.biSize = sizeof out.info;
    out.info.biWidth = width;
    out.info.biHeight = height;
    out.info.biPlanes = 1;
    out.info.biBitCount = 24;
    out.info.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3) & ~3
    // = 16.
    out.stride = (width * 3 + 3) & ~3;
    out.pixels.assign(static_cast<std::size_t>(out.stride) * static_cast<std::size_t>(height), 0);
    const int lines = ::GetDIBits(screen, bitmap.get(), 0, static_cast<UINT>(height), out.pixels.data(),
                                  reinterpret_cast<BITMAPINFO*>(&out.info), DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return lines == height;
}

}  // namespace

double darkShare(HWND window) {
    RECT r{};
    if (!::GetClientRect(window, &r)) return -1;
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    Capture c;
    if (!capture(r, c)) return -1;
    std::size_t dark = 0, all = 0;
    for (int y = 0; y < c.info.biHeight; ++y) {
        const unsigned char* row = c.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.stride);
        for (int x = 0; x < c.info.biWidth; ++x, ++all) {
            const unsigned char* p = row + 3 * x;  // blue, green, red
            // The weights add up to 1000, so the limit is scaled likewise: a grey of 79 gives
            // 79000 and counts as dark, a grey of 80 gives 80000 and does not.
            if (p[0] * 114 + p[1] * 587 + p[2] * 299 < 80 * 1000) ++dark;
        }
    }
    return all == 0 ? -1 : static_cast<double>(dark) / static_cast<double>(all);
}

bool saveWindowImage(HWND window, const std::wstring& bmpPath) {
    RECT r{};
    if (!::GetWindowRect(window, &r)) return false;
    Capture c;
    if (!capture(r, c)) return false;
    const BITMAPINFOHEADER& info = c.info;
    const std::vector<unsigned char>& pixels = c.pixels;

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // At 24 bits there is no colour table, so the pixels follow the two headers directly.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    const std::unique_ptr<std::FILE, CloseFile> out(_wfopen(bmpPath.c_str(), L"wb"));
    if (!out) return false;
    return std::fwrite(&file, sizeof file, 1, out.get()) == 1 && std::fwrite(&info, sizeof info, 1, out.get()) == 1 &&
           std::fwrite(pixels.data(), 1, pixels.size(), out.get()) == pixels.size();
}

}  // namespace standin
