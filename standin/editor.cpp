/*
 * Creates a main window with two Scintilla child views, answers the host messages sent to that
 * window and logs what reaches the views. mainProc finds the Editor through the window's user data
 * and hands each message to handle, while viewProc sits in front of both views and fills records_.
 * The editor's own look-ups go through query, which raises quiet_ so that viewProc logs nothing
 * meanwhile. Both message loops, pump and run, pass their messages through dispatch. Destroying
 * the main window clears the stored handles, and the destructor relies on that.
 */
#include "standin/editor.h"

#include <commctrl.h>

#include <algorithm>

#include "host/host_messages.h"
#include "standin/scintilla_messages.h"

namespace standin {
namespace {

constexpr wchar_t kMainClass[] = L"QuorvelStandinEditor";
// Windows identifies a subclass by its procedure and id together, so setting and removing one must
// use the same pair.
constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kDarkSubclassId = 2;

HINSTANCE exeInstance() noexcept { return ::GetModuleHandleW(nullptr); }

// A square of the editor's colour with a lighter centre: an icon that is plainly its own.
OwnedIcon makeIcon(int size) {
    // The mask takes one bit per pixel and the colours one DWORD: at size 16 that is 256 pixels,
    // 32 mask bytes and 256 colour values. The lighter centre then covers rows and columns 4 to
    // 11.
    const auto pixels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    std::vector<BYTE> mask(pixels / 8, 0);  // all opaque
    std::vector<DWORD> colour(pixels, 0xFF2E7D32);
    for (int y = size / 4; y < size - size / 4; ++y) {
        for (int x = size / 4; x < size - size / 4; ++x) colour[static_cast<std::size_t>(y * size + x)] = 0xFFA5D6A7;
    }
    return OwnedIcon(
        ::CreateIcon(exeInstance(), size, size, 1, 32, mask.data(), reinterpret_cast<const BYTE*>(colour.data())));
}

}  // namespace

// A failed step sets error_ and returns early instead of throwing, so callers check ok() first.
// Handles not reached by then stay null, which the destructor allows for.
Editor::Editor(bool visible) {
    // Loading the DLL registers the "Scintilla" window class, so this has to come before the views
    // are created.
    scintilla_ = ::LoadLibraryW(L"Scintilla.dll");
    if (scintilla_ == nullptr) {
        error_ = L"Scintilla.dll could not be loaded";
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = mainProc;
    wc.hInstance = exeInstance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainClass;
    ::RegisterClassExW(&wc);  // fails harmlessly when a second editor registers it again

    // The last argument carries this object to mainProc, which picks it up in WM_NCCREATE, before
    // this call returns.
    main_ = ::CreateWindowExW(0, kMainClass, L"Stand-in editor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 900,
                              600, nullptr, nullptr, exeInstance(), this);
    if (main_ == nullptr) {
        error_ = L"the main window could not be created";
        return;
    }
    // The subclass goes on last in each round, so the set-up messages above it do not appear in
    // the records.
    for (int i = 0; i < 2; ++i) {
        views_[i] =
            ::CreateWindowExW(0, L"Scintilla", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100, 100, main_,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(10 + i)), exeInstance(), nullptr);
        if (views_[i] == nullptr) {
            error_ = L"a Scintilla view could not be created";
            return;
        }
        ::SendMessageW(views_[i], SCI_SETEOLMODE, SC_EOL_CRLF, 0);  // as on Windows; the table must not care
        // What the editor turns on for both of its views, whatever the user's preferences.
        ::SendMessageW(views_[i], SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION, 0);
        ::SendMessageW(views_[i], SCI_SETADDITIONALSELECTIONTYPING, 1, 0);
        ::SendMessageW(views_[i], SCI_SETMULTIPASTE, SC_MULTIPASTE_EACH, 0);
        ::SetWindowSubclass(views_[i], viewProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
    smallIcon_ = makeIcon(16);
    bigIcon_ = makeIcon(32);
    ::SendMessageW(main_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    ::SendMessageW(main_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    // The views were created at a placeholder size of 100 x 100; this gives them their real
    // places.
    layout();
    if (visible) ::ShowWindow(main_, SW_SHOW);
    pump();
}

// Scintilla's window procedure lives in its DLL, so the windows must be gone before the library is
// freed. When the main window was closed earlier, WM_DESTROY has already nulled the handles and
// the steps for them are skipped.
Editor::~Editor() {
    for (HWND& v : views_) {
        if (v != nullptr) ::RemoveWindowSubclass(v, viewProc, kSubclassId);
    }
    if (main_ != nullptr) ::DestroyWindow(main_);
    pump();
    if (scintilla_ != nullptr) ::FreeLibrary(scintilla_);
}

// In order of arrival. A replacement sent with a null text pointer counts as an empty string.
std::vector<std::string> Editor::replaceSelTexts(int view) const {
    std::vector<std::string> texts;
    for (const ViewMessage& m : records_[view]) {
        if (m.message == quorvel::SCI_REPLACESEL) texts.push_back(m.text);
    }
    return texts;
}

// The records also hold ordinary window messages such as WM_PAINT, which lie below 2000 and are
// left out here.
std::size_t Editor::scintillaMessageCount(int view) const {
    return static_cast<std::size_t>(
        std::count_if(records_[view].begin(), records_[view].end(),
                      [](const ViewMessage& m) { return m.message >= 2000 && m.message < 3000; }));
}

void Editor::clearMessages() noexcept {
    for (auto& r : records_) std::vector<ViewMessage>().swap(r);  // give the memory back too
}

// SendMessageW runs viewProc before it returns, so the raised count covers the whole call. A
// counter, unlike a flag, stays right when one query leads to another: the inner one brings it
// from 2 back to 1, and recording remains off until the outer one ends.
LRESULT Editor::query(int view, UINT message, WPARAM wParam, LPARAM lParam) const {
    ++quiet_;
    const LRESULT result = ::SendMessageW(views_[view], message, wParam, lParam);
    --quiet_;
    return result;
}

std::string Editor::text(int view) const {
    const auto length = static_cast<std::size_t>(query(view, SCI_GETLENGTH));
    // One byte more than the text, for the zero that Scintilla writes at the end: a document "abc"
    // needs 4 bytes and is cut back to 3 below.
    std::string text(length + 1, '\0');
    query(view, SCI_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

std::intptr_t Editor::caret(int view) const { return query(view, SCI_GETCURRENTPOS); }
std::intptr_t Editor::anchor(int view) const { return query(view, SCI_GETANCHOR); }
std::intptr_t Editor::caretLine(int view) const {
    return query(view, SCI_LINEFROMPOSITION, static_cast<WPARAM>(caret(view)));
}
std::intptr_t Editor::firstVisibleLine(int view) const { return query(view, SCI_GETFIRSTVISIBLELINE); }
std::intptr_t Editor::linesOnScreen(int view) const { return query(view, SCI_LINESONSCREEN); }

void Editor::setText(int view, const std::string& text) {
    query(view, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Without this, an undo in the view could go back to before the prepared text.
    query(view, SCI_EMPTYUNDOBUFFER);
}

// Equal positions give a bare caret with nothing selected.
void Editor::select(int view, std::intptr_t anchor, std::intptr_t caret) {
    query(view, SCI_SETSEL, static_cast<WPARAM>(anchor), caret);
}

void Editor::dispatch(MSG& msg) {
    // Keys for registered non-modal windows go through the dialog manager, as in the editor.
    for (HWND dialog : modeless_) {
        if (::IsDialogMessageW(dialog, &msg)) return;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void Editor::pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is posted again for an outer loop such as run() to see. Returning at
        // once matters, since the next peek would otherwise fetch the same message without end.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

int Editor::run() {
    // From here on WM_DESTROY posts the quit message that ends the loop below.
    running_ = true;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch(msg);
    return static_cast<int>(msg.wParam);
}

// False passes the command on to the default window procedure; an override returns true for
// commands it has handled.
bool Editor::onMenuCommand(UINT) { return false; }

void Editor::onClose() { ::DestroyWindow(main_); }

// The style bit is read rather than IsWindowVisible, which also says no while the main window
// itself is hidden. The second view takes the odd pixel: a width of 901 gives 450 and 451.
void Editor::layout() noexcept {
    RECT client{};
    ::GetClientRect(main_, &client);
    // As in the editor, a hidden second view leaves the first the whole width.
    const bool both = views_[1] != nullptr && (::GetWindowLongW(views_[1], GWL_STYLE) & WS_VISIBLE) != 0;
    const int half = (client.right - client.left) / (both ? 2 : 1);
    if (views_[0] != nullptr) ::MoveWindow(views_[0], 0, 0, half, client.bottom, TRUE);
    if (views_[1] != nullptr) ::MoveWindow(views_[1], half, 0, client.right - half, client.bottom, TRUE);
}

LRESULT CALLBACK Editor::mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Editor* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Editor*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->main_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Editor*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Some messages arrive before WM_NCCREATE has stored the pointer, and others may follow
    // WM_NCDESTROY, which clears it; both get default handling.
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        return self->handle(hwnd, message, wParam, lParam);
    } catch (...) {
        // An exception must not leave a window procedure. A message whose handling threw, for
        // instance when a list could not grow, is answered with 0.
        return 0;
    }
}

LRESULT Editor::handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case quorvel::NPPM_GETCURRENTSCINTILLA:
            if (lParam != 0) *reinterpret_cast<int*>(lParam) = current_;
            return TRUE;
        case quorvel::NPPM_GETPLUGINSCONFIGDIR: {
            ++configDirRequests_;
            if (lParam == 0 || wParam == 0) return FALSE;
            // wParam counts the buffer's units including the terminator: with 10 units and a
            // 12-unit directory, 9 are copied and the zero goes to index 9.
            const std::size_t units = std::min<std::size_t>(configDir_.size(), wParam - 1);
            auto* buffer = reinterpret_cast<char16_t*>(lParam);
            std::copy_n(configDir_.data(), units, buffer);
            buffer[units] = u'\0';
            return TRUE;
        }
        case quorvel::NPPM_MODELESSDIALOG: {
            const HWND dialog = reinterpret_cast<HWND>(lParam);
            if (wParam == quorvel::MODELESSDIALOGADD) {
                modeless_.push_back(dialog);
            } else if (wParam == quorvel::MODELESSDIALOGREMOVE) {
                // Removes every entry for this window, so one added twice goes completely; an
                // unknown handle changes nothing.
                modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), dialog), modeless_.end());
            }
            return lParam;
        }
        case quorvel::NPPM_ISDARKMODEENABLED:
            return dark_ ? TRUE : FALSE;
        case quorvel::NPPM_DARKMODESUBCLASSANDTHEME:
            // Recorded before theming, so a request naming an invalid window is still logged
            // although theme ignores it.
            darkMode_.push_back({wParam, reinterpret_cast<HWND>(lParam)});
            theme(reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_SIZE:
            layout();
            return 0;
        case WM_COMMAND:
            if (onMenuCommand(LOWORD(wParam))) return 0;
            break;
        case WM_CLOSE:
            onClose();
            return 0;
        case WM_DESTROY:
            // The parent gets WM_DESTROY before its children are destroyed. Clearing the handles
            // here makes ok() false and keeps the destructor from destroying the window again.
            main_ = nullptr;
            views_[0] = views_[1] = nullptr;
            // Only run() consumes a quit message. Posted without it, the message would stay in the
            // thread's queue and stop the next loop there.
            if (running_) ::PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Themed as the editor does it, in the small: the window answers its own and its controls'
// colour requests with the dark colours; in light mode the subclass goes, and with it the
// dark colours. Painting again is the asker's part.
void Editor::theme(HWND window) noexcept {
    // Setting the same subclass twice only updates its reference value, so repeated requests in
    // dark mode do not stack up.
    if (window == nullptr || !::IsWindow(window)) return;
    if (dark_) {
        ::SetWindowSubclass(window, darkProc, kDarkSubclassId, reinterpret_cast<DWORD_PTR>(this));
    } else {
        ::RemoveWindowSubclass(window, darkProc, kDarkSubclassId);
    }
}

LRESULT CALLBACK Editor::darkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR ref) noexcept {
    const auto* self = reinterpret_cast<const Editor*>(ref);
    switch (message) {
        // Controls send these requests to their parent, so one subclass on the window colours them
        // as well. The returned brush stays the editor's property.
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            const auto dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kDarkText);
            ::SetBkColor(dc, kDarkBackground);
            return reinterpret_cast<LRESULT>(self->darkBrush_.get());
        }
        case WM_ERASEBKGND: {
            RECT client{};
            ::GetClientRect(hwnd, &client);
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, self->darkBrush_.get());
            // Tells Windows that the background is done, so the default light one is not painted
            // over it.
            return TRUE;
        }
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(hwnd, darkProc, kDarkSubclassId);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Editor::viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR ref) noexcept {
    auto* self = reinterpret_cast<Editor*>(ref);
    try {
        if (self->quiet_ == 0) {
            const int index = hwnd == self->views_[0] ? 0 : 1;
            ViewMessage record{message, wParam, lParam, {}};
            // The text is copied because the sender's buffer need only last for the duration of
            // the message.
            if (message == quorvel::SCI_REPLACESEL && lParam != 0) record.text = reinterpret_cast<const char*>(lParam);
            self->records_[index].push_back(std::move(record));
        }
    } catch (...) {
        // A record lost to memory is not worth losing the message too.
    }
    // The message goes on to Scintilla whether or not it was recorded, so the view behaves as it
    // would without the subclass.
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace standin
