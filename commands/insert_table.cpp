#include "commands/insert_table.h"

#include "commands/insert_pacing.h"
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

// Where the last fragment left the view. Another hand that changed it shows here.
struct ViewState {
    LRESULT document, caret, length;
    bool operator==(const ViewState& other) const noexcept {
        return document == other.document && caret == other.caret && length == other.length;
    }
};

ViewState stateOf(HWND view) noexcept {
    return {::SendMessageW(view, SCI_GETDOCPOINTER, 0, 0), ::SendMessageW(view, SCI_GETCURRENTPOS, 0, 0),
            ::SendMessageW(view, SCI_GETLENGTH, 0, 0)};
}

// Lets the thread ask for a message without taking one: Windows calls a thread hung, ghosts
// its windows as "Not Responding" and offers to end it, once it has not asked for 5 s, and
// Wine does the same. PM_QS_SENDMESSAGE looks at sent messages only, and PM_NOREMOVE would
// leave anything else queued, so keys, clicks and posted messages wait for the table, and
// nothing is dispatched here. But Windows and Wine both deliver, inside the call, whatever
// other threads and processes send to this thread's windows (a second editor opening a
// file, a screen reader, a broadcast). True when the view is as the last fragment left it
// and still takes text.
bool viewUnchangedWhileRetrieving(HWND view) noexcept {
    const ViewState before = stateOf(view);
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    return ::IsWindow(view) && stateOf(view) == before && ::SendMessageW(view, SCI_GETREADONLY, 0, 0) == 0;
}

// Time, not a count of fragments, decides when to pause: in the editor a fragment costs a
// hundred times what it does in a bare view. The clock is read at every 8th fragment, off
// the path each fragment takes, which stays as short as a plain loop's.
constexpr unsigned kFragmentsPerClockRead = 8;

class Pauses {
public:
    Pauses(HWND view, std::uint64_t total, InsertProgress* progress) noexcept
        : view_(view), total_(total), progress_(progress), pacing_(::GetTickCount64()) {}

    // After `more` fragments: false when the table is to stop, the view changed meanwhile.
    bool afterMore(unsigned more) noexcept {
        sent_ += more;
        const std::uint64_t now = ::GetTickCount64();
        if (!pacing_.due(now)) return true;
        if (progress_ != nullptr && pacing_.showsProgress(now)) progress_->show(sent_, total_);
        const bool unchanged = viewUnchangedWhileRetrieving(view_);
        pacing_.retrieved(::GetTickCount64());
        return unchanged;
    }
    std::uint64_t sent() const noexcept { return sent_; }

private:
    HWND view_;
    std::uint64_t total_;
    InsertProgress* progress_;
    InsertPacing pacing_;
    std::uint64_t sent_ = 0;
};

}  // namespace

InsertResult InsertTable(HWND view, std::int32_t rows, std::int32_t columns, InsertProgress* progress) noexcept {
    // A read-only document would refuse every fragment without a word to us.
    if (::SendMessageW(view, SCI_GETREADONLY, 0, 0) != 0) return {InsertOutcome::ReadOnly, 0};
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

    Pauses pauses(view, tableFragmentCount(rows, columns), progress);
    const bool whole = forEachTableFragment(
        rows, columns,
        [view, &painting, &pauses, countdown = kFragmentsPerClockRead](const char* fragment) mutable noexcept {
            if (fragment == kTableClose) {
                painting.resume();
                ::SendMessageW(view, SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(fragment));
                return true;
            }
            ::SendMessageW(view, SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(fragment));
            if (--countdown != 0) return true;
            countdown = kFragmentsPerClockRead;
            return pauses.afterMore(kFragmentsPerClockRead);
        });
    return {whole ? InsertOutcome::Written : InsertOutcome::Stopped,
            whole ? tableFragmentCount(rows, columns) : pauses.sent()};
}

}  // namespace quorvel
