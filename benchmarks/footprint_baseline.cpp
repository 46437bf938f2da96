/*
 * Turns a number into wide text and returns its length, using strings and exceptions.
 */
#include <stdexcept>
#include <string>

extern "C" int baseline(int x) {
    try {
        if (x < 0) throw std::overflow_error("negative");
        const std::wstring text = std::to_wstring(x);
        return static_cast<int>(text.size());
    } catch (const std::exception&) {
        return -1;
    }
}
