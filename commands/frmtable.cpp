#include "commands/frmtable.h"

#include <commctrl.h>

#include <new>
#include <string>
#include <variant>

#include "commands/insert_pacing.h"
#include "commands/insert_table.h"
#include "commands/table_request.h"
#include "host/host.h"
#include "host/plugin_base.h"

namespace quorvel {
namespace {

constexpr int kListedCounts = 50;
constexpr DWORD kComboStyle = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;

// Each label comes right before its box: screen readers name a box after the static
// text that precedes it. Labels take no focus, so the tab order is Create, rows, columns.
constexpr ControlLayout kControls[] = {
    {frmtable::button1, WC_BUTTONW, u"Create", BS_PUSHBUTTON | WS_TABSTOP, 83, 104, 75, 23, false},
    {frmtable::label1, WC_STATICW, u"Row", kLabelStyle, 12, 30, 29, 13, true},
    {frmtable::comboBox1, WC_COMBOBOXW, u"", kComboStyle, 13, 58, 58, 21, false},
    {frmtable::label2, WC_STATICW, u"Column", kLabelStyle, 91, 30, 42, 13, true},
    {frmtable::comboBox2, WC_COMBOBOXW, u"", kComboStyle, 94, 58, 64, 21, false},
    // How far a long table has come, beside Create: the specified controls, the focus on
    // Create and the keys queued for it stay as they are, which hiding the focused button
    // for the bar would change. Made with the others, so that the editor themes it too.
    {frmtable::progressBar, PROGRESS_CLASSW, u"", PBS_SMOOTH, 13, 108, 58, 15, false, true},
};

constexpr WindowLayout kWindow{u"Table", 175, 151, kControls, std::size(kControls)};

std::u16string windowText(HWND hwnd) {
    std::u16string text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, u'\0');
    const int copied = ::GetWindowTextW(hwnd, wide(text.data()), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

class SolidBrush {
public:
    explicit SolidBrush(COLORREF colour) noexcept : brush_(::CreateSolidBrush(colour)) {}
    ~SolidBrush() {
        if (brush_ != nullptr) ::DeleteObject(brush_);
    }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    HBRUSH get() const noexcept { return brush_; }

private:
    HBRUSH brush_;
};

// The bar, shown once a table has taken long enough to be worth it. It is painted at once,
// by the bar alone: nothing is dispatched while the table goes in.
class TableProgress final : public InsertProgress {
public:
    explicit TableProgress(HWND bar) noexcept : bar_(bar) {}
    ~TableProgress() { hide(); }
    TableProgress(const TableProgress&) = delete;
    TableProgress& operator=(const TableProgress&) = delete;

    void show(std::uint64_t sent, std::uint64_t total) noexcept override {
        if (!::IsWindow(bar_)) return;  // the window was closed by a message sent to it meanwhile
        ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(progressPosition(sent, total)), 0);
        if (!shown_) ::ShowWindow(bar_, SW_SHOWNA);
        shown_ = true;
        ::UpdateWindow(bar_);
    }
    void hide() noexcept {
        if (shown_ && ::IsWindow(bar_)) ::ShowWindow(bar_, SW_HIDE);
        shown_ = false;
    }

private:
    HWND bar_;
    bool shown_ = false;
};

}  // namespace

frmtable::frmtable() noexcept : ModelessWindow(kWindow) {}

HWND frmtable::Show() noexcept {
    // The progress bar's class, which only the common controls register.
    static const bool registered = [] {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        return ::InitCommonControlsEx(&classes) != FALSE;
    }();
    if (!registered) return nullptr;
    try {
        return ModelessWindow::show(std::unique_ptr<ModelessWindow>(new frmtable()));
    } catch (...) {
        return nullptr;
    }
}

void frmtable::onControlsCreated() {
    for (const int id : {comboBox1, comboBox2}) {
        const HWND combo = control(id);
        for (int n = 1; n <= kListedCounts; ++n) {
            // Two digits at most; std::to_wstring would bring the C runtime's formatting in.
            const wchar_t item[] = {n < 10 ? static_cast<wchar_t>(L'0' + n) : static_cast<wchar_t>(L'0' + n / 10),
                                    n < 10 ? L'\0' : static_cast<wchar_t>(L'0' + n % 10), L'\0'};
            ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    const HWND bar = control(progressBar);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, kProgressRange);
    // Right after Create in the z-order, not after the Column label: screen readers name a
    // control after the label that precedes it.
    ::SetWindowPos(bar, control(button1), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void frmtable::onThemed() {
    // The editor themes the other controls but leaves a progress bar light, and visual styles
    // would ignore a bar's own colours: in a dark editor the bar is painted here instead, in
    // the editor's dark colours, and left to the common controls again in a light one.
    const HWND npp = PluginBase::nppData._nppHandle;
    const HWND bar = control(progressBar);
    ::RemoveWindowSubclass(bar, darkBarProc, 0);
    if (!editorThemes() || ::SendMessageW(npp, NPPM_ISDARKMODEENABLED, 0, 0) == FALSE) {
        ::InvalidateRect(bar, nullptr, TRUE);
        return;
    }
    DarkModeColors colors{};
    if (::SendMessageW(npp, NPPM_GETDARKMODECOLORS, sizeof colors, reinterpret_cast<LPARAM>(&colors)) == FALSE) {
        // An editor that cannot say: the editor's own default dark tones.
        colors.softerBackground = RGB(0x40, 0x40, 0x40);
        colors.darkerText = RGB(0xC0, 0xC0, 0xC0);
        colors.edge = RGB(0x64, 0x64, 0x64);
    }
    barColors_ = colors;
    ::SetWindowSubclass(bar, darkBarProc, 0, reinterpret_cast<DWORD_PTR>(&barColors_));
    ::InvalidateRect(bar, nullptr, TRUE);
}

LRESULT CALLBACK frmtable::darkBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR colorsData) noexcept {
    switch (message) {
        case WM_ERASEBKGND:
            return TRUE;
        case WM_PAINT: {
            const auto& colors = *reinterpret_cast<const DarkModeColors*>(colorsData);
            PAINTSTRUCT paint{};
            const HDC dc = ::BeginPaint(bar, &paint);
            RECT whole{};
            ::GetClientRect(bar, &whole);
            const auto low = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
            const auto high = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
            const auto position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
            RECT inside = whole;
            ::InflateRect(&inside, -1, -1);
            RECT done = inside;
            done.right = high > low ? inside.left + ::MulDiv(inside.right - inside.left, position - low, high - low)
                                    : inside.left;
            const SolidBrush edge(colors.edge), track(colors.softerBackground), fill(colors.darkerText);
            ::FrameRect(dc, &whole, edge.get());
            ::FillRect(dc, &inside, track.get());
            ::FillRect(dc, &done, fill.get());
            ::EndPaint(bar, &paint);
            return 0;
        }
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(bar, darkBarProc, 0);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(bar, message, wParam, lParam);
}

void frmtable::onCommand(int id, int notifyCode) {
    if (id == button1 && notifyCode == BN_CLICKED) button1_Click();
}

void frmtable::button1_Click() {
    // The view current at the click gets the table.
    const HWND view = PluginBase::GetCurrentScintilla();
    std::variant<TableRequest, RequestProblem> request = TableRequest{};
    try {
        request = readTableRequest(windowText(control(comboBox1)), windowText(control(comboBox2)));
    } catch (const std::bad_alloc&) {
        // Nothing is sent yet: the user keeps the window and the counts, and can try again.
        ::MessageBoxW(handle(), L"There is not enough memory to read the counts. Nothing was written.", L"Quorvel",
                      MB_OK | MB_ICONWARNING);
        return;
    }
    if (const auto* problem = std::get_if<RequestProblem>(&request)) {
        ::MessageBoxW(handle(), wide(problem->message.c_str()), L"Quorvel", MB_OK | MB_ICONWARNING);
        if (destroyed()) return;  // the editor closed us while the message was up
        const HWND field = control(problem->field == CountField::Rows ? comboBox1 : comboBox2);
        ::SendMessageW(handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
        ::SendMessageW(field, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        return;
    }
    const auto& table = std::get<TableRequest>(request);
    InsertResult result{};
    {
        TableProgress progress(control(progressBar));
        result = InsertTable(view, table.rows, table.columns, &progress);
    }
    if (destroyed()) return;  // a message sent to us while the table went in closed us
    switch (result.outcome) {
        case InsertOutcome::Written:
            close();
            return;
        case InsertOutcome::ReadOnly:
            // The user keeps the window and the counts, for when the document can be written.
            ::MessageBoxW(handle(), L"The document is read-only. Nothing was written.", L"Quorvel",
                          MB_OK | MB_ICONWARNING);
            return;
        case InsertOutcome::Stopped:
            break;
    }
    // The window and the counts stay, for another try where the user wants the table.
    const wchar_t* shown = L"The table was stopped: the document was changed while the table was going in.";
    std::u16string message;
    try {
        message = stoppedTableMessage(result.sent, table.rows, table.columns);
        shown = wide(message.c_str());
    } catch (const std::bad_alloc&) {
        // The shorter text, which needs no memory.
    }
    ::MessageBoxW(handle(), shown, L"Quorvel", MB_OK | MB_ICONWARNING);
}

}  // namespace quorvel
