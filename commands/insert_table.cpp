#include "commands/insert_table.h"

#include "commands/table_text.h"
#include "host/host_messages.h"

namespace quorvel {
namespace {

// The mouse pointer shows that the editor is busy while the table goes in; the pointer it
// had comes back afterwards. The wait cursor is a shared system one, loaded once: under
// Wine each LoadCursorW takes as long as a hundred fragments.
class WaitCursor {
public:
    explicit WaitCursor(bool wanted) noexcept {
        if (!wanted) return;
        static const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
        if (wait != nullptr) previous_ = ::SetCursor(wait);
        set_ = wait != nullptr;
    }
    ~WaitCursor() {
        if (set_) ::SetCursor(previous_);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_ = nullptr;
    bool set_ = false;
};

// A shown view redraws its scroll bars at every fragment that moves them, which costs far
// more than the text itself. Its painting is suspended for the table and comes back for
// the closing fragment, so that the view handles that one with its real scroll bars and
// scrolls the caret into view; then the whole view is repainted. A view that is not shown
// is left alone: WM_SETREDRAW TRUE would show it.
class SuspendedPainting {
public:
    SuspendedPainting(HWND view, bool shown) noexcept : view_(view), suspended_(shown) {
        if (suspended_) ::SendMessageW(view_, WM_SETREDRAW, FALSE, 0);
    }
    ~SuspendedPainting() {
        if (!resume()) return;
        ::RedrawWindow(view_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    SuspendedPainting(const SuspendedPainting&) = delete;
    SuspendedPainting& operator=(const SuspendedPainting&) = delete;

    // True when painting was suspended by us, now or before.
    bool resume() noexcept {
        if (suspended_) {
            suspended_ = false;
            resumed_ = true;
            ::SendMessageW(view_, WM_SETREDRAW, TRUE, 0);
        }
        return resumed_;
    }

private:
    HWND view_;
    bool suspended_;
    bool resumed_ = false;
};

// SCI_REPLACESEL inserts at the main caret's real position, and an insertion there uses up
// the caret's virtual space by moving it on: in virtual space the first fragment would
// leave the caret that many characters further on, inside the user's text. So the space is
// filled first, as the view's own paste does: the target takes the main selection, an
// empty replacement fills its start's virtual space (with tabs where the line's indentation
// uses them), and the main selection drops what virtual space it kept, now at the filled
// position. Text selected in it stays for the first fragment to replace; a rectangular
// selection is still cleared line by line by that fragment.
void fillVirtualSpace(HWND view, WPARAM main) noexcept {
    ::SendMessageW(view, SCI_TARGETFROMSELECTION, 0, 0);
    ::SendMessageW(view, SCI_REPLACETARGET, 0, reinterpret_cast<LPARAM>(""));
    ::SendMessageW(view, SCI_SETSELECTIONNCARETVIRTUALSPACE, main, 0);
    ::SendMessageW(view, SCI_SETSELECTIONNANCHORVIRTUALSPACE, main, 0);
}

// A selection from virtual space over text on later lines: the first fragment deletes the
// text and goes in where it began, with the virtual space dropped, as the view's paste
// does. Filled first, that space would be left behind after the table.
bool holdsText(HWND view, WPARAM main) noexcept {
    return ::SendMessageW(view, SCI_GETSELECTIONNSTART, main, 0) != ::SendMessageW(view, SCI_GETSELECTIONNEND, main, 0);
}

}  // namespace

InsertOutcome InsertTable(HWND view, std::int32_t rows, std::int32_t columns) noexcept {
    // A read-only document would refuse every fragment without a word to us.
    if (::SendMessageW(view, SCI_GETREADONLY, 0, 0) != 0) return InsertOutcome::ReadOnly;
    // Only the start matters: the first fragment collapses the selection to it.
    const auto main = static_cast<WPARAM>(::SendMessageW(view, SCI_GETMAINSELECTION, 0, 0));
    const bool inVirtualSpace =
        ::SendMessageW(view, SCI_GETSELECTIONNSTARTVIRTUALSPACE, main, 0) > 0 && !holdsText(view, main);

    // The wait cursor and the suspended painting are for a view on the screen, which the
    // user is looking at; under Wine each cursor change is also a round trip to the X
    // server, a cost a view nobody sees need not pay.
    const bool shown = ::IsWindowVisible(view) != FALSE;
    const WaitCursor wait(shown);
    SuspendedPainting painting(view, shown);
    if (inVirtualSpace) fillVirtualSpace(view, main);
    forEachTableFragment(rows, columns, [view, &painting](const char* fragment) noexcept {
        if (fragment == kTableClose) painting.resume();
        ::SendMessageW(view, SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(fragment));
    });
    return InsertOutcome::Written;
}

}  // namespace quorvel
