#include "commands/frmtable.h"

#include <commctrl.h>

#include <new>
#include <string>
#include <variant>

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
};

constexpr WindowLayout kWindow{u"Table", 175, 151, kControls, std::size(kControls)};

std::u16string windowText(HWND hwnd) {
    std::u16string text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, u'\0');
    const int copied = ::GetWindowTextW(hwnd, wide(text.data()), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

}  // namespace

frmtable::frmtable() noexcept : ModelessWindow(kWindow) {}

HWND frmtable::Show() noexcept {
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
    if (InsertTable(view, table.rows, table.columns) == InsertOutcome::ReadOnly) {
        // The user keeps the window and the counts, for when the document can be written.
        ::MessageBoxW(handle(), L"The document is read-only. Nothing was written.", L"Quorvel", MB_OK | MB_ICONWARNING);
        return;
    }
    close();
}

}  // namespace quorvel
