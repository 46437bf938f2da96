// The GDI and USER objects a loaded DLL holds, counted through its own imports: Wine's
// GetGuiResources answers 0, so the DLL's calls that create and free them are redirected
// to counting ones, which call the real functions.
#pragma once

#include <windows.h>

#include <cstddef>

namespace object_counts {

struct Held {
    std::size_t gdi;   // fonts, brushes, pens, bitmaps, regions, palettes, memory DCs
    std::size_t dcs;   // window DCs taken with GetDC, GetWindowDC, GetDCEx or BeginPaint
    std::size_t user;  // menus, icons, cursors, accelerator tables (windows are counted apart)
};

// Redirects the imports of `module` for as long as it lives; undone on destruction. One at a
// time. ok() is false when the module imports none of the functions counted.
class Counting {
public:
    explicit Counting(HMODULE module);
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;
    bool ok() const noexcept { return patched_ > 0; }
    // What the module created through the redirected imports and has not freed yet.
    static Held held();

private:
    HMODULE module_;
    int patched_ = 0;
};

}  // namespace object_counts
