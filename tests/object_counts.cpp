#include "object_counts.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

namespace object_counts {
namespace {

enum Kind { kGdi, kDc, kUser };

std::mutex liveMutex;
std::set<std::uintptr_t> live[3];

void add(Kind kind, const void* handle) {
    if (handle == nullptr) return;
    const std::lock_guard<std::mutex> lock(liveMutex);
    live[kind].insert(reinterpret_cast<std::uintptr_t>(handle));
}

void drop(Kind kind, const void* handle) {
    const std::lock_guard<std::mutex> lock(liveMutex);
    live[kind].erase(reinterpret_cast<std::uintptr_t>(handle));
}

// A function that returns what it creates. N keeps apart functions of one type.
template <int N, Kind K, class Fn>
struct Creates;
template <int N, Kind K, class R, class... A>
struct Creates<N, K, R(WINAPI*)(A...)> {
    static inline R(WINAPI* real)(A...) = nullptr;
    static R WINAPI call(A... a) {
        const R made = real(a...);
        add(K, reinterpret_cast<const void*>(made));
        return made;
    }
};

// A function that frees its one argument, TRUE when it did.
template <int N, Kind K, class Fn>
struct Frees;
template <int N, Kind K, class H>
struct Frees<N, K, BOOL(WINAPI*)(H)> {
    static inline BOOL(WINAPI* real)(H) = nullptr;
    static BOOL WINAPI call(H handle) {
        const BOOL freed = real(handle);
        if (freed) drop(K, reinterpret_cast<const void*>(handle));
        return freed;
    }
};

int(WINAPI* realReleaseDC)(HWND, HDC) = nullptr;
int WINAPI releaseDC(HWND window, HDC dc) {
    const int released = realReleaseDC(window, dc);
    if (released == 1) drop(kDc, dc);
    return released;
}

BOOL(WINAPI* realEndPaint)(HWND, const PAINTSTRUCT*) = nullptr;
BOOL WINAPI endPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint != nullptr) drop(kDc, paint->hdc);  // EndPaint always releases it
    return realEndPaint(window, paint);
}

// A shared image belongs to the system; any other the caller must free.
HANDLE(WINAPI* realLoadImageW)(HINSTANCE, LPCWSTR, UINT, int, int, UINT) = nullptr;
HANDLE WINAPI loadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    const HANDLE image = realLoadImageW(instance, name, type, cx, cy, flags);
    if ((flags & LR_SHARED) == 0) add(type == IMAGE_BITMAP ? kGdi : kUser, image);
    return image;
}

struct Entry {
    const char* dll;
    const char* name;
    void* counting;
    void* real;  // where the real function's address is kept
};

#define QUORVEL_COUNTS(Kind_, dll, fn, Wrapper)                                                 \
    Entry {                                                                                     \
        dll, #fn, reinterpret_cast<void*>(&Wrapper<__COUNTER__, Kind_, decltype(&::fn)>::call), \
            reinterpret_cast<void*>(&Wrapper<__COUNTER__ - 1, Kind_, decltype(&::fn)>::real)    \
    }

const Entry entries[] = {
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateFontW, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateFontIndirectW, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateFontIndirectExW, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateSolidBrush, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateBrushIndirect, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateHatchBrush, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreatePatternBrush, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreatePen, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreatePenIndirect, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", ExtCreatePen, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateBitmap, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateBitmapIndirect, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateCompatibleBitmap, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateDIBSection, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateDIBitmap, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateRectRgn, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateRectRgnIndirect, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateRoundRectRgn, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateEllipticRgn, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreatePalette, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateCompatibleDC, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", CreateDCW, Creates),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", DeleteObject, Frees),
    QUORVEL_COUNTS(kGdi, "gdi32.dll", DeleteDC, Frees),
    QUORVEL_COUNTS(kDc, "user32.dll", GetDC, Creates),
    QUORVEL_COUNTS(kDc, "user32.dll", GetWindowDC, Creates),
    QUORVEL_COUNTS(kDc, "user32.dll", GetDCEx, Creates),
    QUORVEL_COUNTS(kDc, "user32.dll", BeginPaint, Creates),
    Entry{"user32.dll", "ReleaseDC", reinterpret_cast<void*>(&releaseDC), reinterpret_cast<void*>(&realReleaseDC)},
    Entry{"user32.dll", "EndPaint", reinterpret_cast<void*>(&endPaint), reinterpret_cast<void*>(&realEndPaint)},
    QUORVEL_COUNTS(kUser, "user32.dll", CreateMenu, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", CreatePopupMenu, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", LoadMenuW, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", CreateIconIndirect, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", CreateIconFromResourceEx, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", CopyIcon, Creates),
    QUORVEL_COUNTS(kUser, "user32.dll", CreateAcceleratorTableW, Creates),
    Entry{"user32.dll", "LoadImageW", reinterpret_cast<void*>(&loadImageW), reinterpret_cast<void*>(&realLoadImageW)},
    QUORVEL_COUNTS(kUser, "user32.dll", DestroyMenu, Frees),
    QUORVEL_COUNTS(kUser, "user32.dll", DestroyIcon, Frees),
    QUORVEL_COUNTS(kUser, "user32.dll", DestroyCursor, Frees),
    QUORVEL_COUNTS(kUser, "user32.dll", DestroyAcceleratorTable, Frees),
};
#undef QUORVEL_COUNTS

void write(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD old = 0;
    if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
    *slot = value;
    ::VirtualProtect(slot, sizeof *slot, old, &old);
}

// Points each import slot of `module` that holds a counted function at its counting one, or
// back (undo); the number of slots changed.
int redirect(HMODULE module, bool undo) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return 0;
    int changed = 0;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        const HMODULE exporter = ::GetModuleHandleA(dll);
        if (exporter == nullptr) continue;
        for (auto* slot = reinterpret_cast<ULONG_PTR*>(base + d->FirstThunk); *slot != 0; ++slot) {
            for (const Entry& e : entries) {
                if (::lstrcmpiA(dll, e.dll) != 0) continue;
                ULONG_PTR real = 0;
                if (undo) {
                    std::memcpy(&real, e.real, sizeof real);
                    if (*slot == reinterpret_cast<ULONG_PTR>(e.counting)) {
                        write(slot, real);
                        ++changed;
                    }
                    continue;
                }
                real = reinterpret_cast<ULONG_PTR>(::GetProcAddress(exporter, e.name));
                if (real == 0 || *slot != real) continue;
                std::memcpy(e.real, &real, sizeof real);
                write(slot, reinterpret_cast<ULONG_PTR>(e.counting));
                ++changed;
            }
        }
    }
    return changed;
}

}  // namespace

Counting::Counting(HMODULE module) : module_(module) {
    {
        const std::lock_guard<std::mutex> lock(liveMutex);
        for (auto& set : live) set.clear();
    }
    if (module_ != nullptr) patched_ = redirect(module_, false);
}

Counting::~Counting() {
    if (module_ != nullptr && patched_ > 0) redirect(module_, true);
}

Held Counting::held() {
    const std::lock_guard<std::mutex> lock(liveMutex);
    return {live[kGdi].size(), live[kDc].size(), live[kUser].size()};
}

}  // namespace object_counts
