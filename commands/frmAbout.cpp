/*
 * Lays out a small About window as constant tables and runs it through ModelessWindow. Show
 * creates a new instance on each call and hands its ownership to ModelessWindow::show; onCommand
 * passes clicks on the Close button to button1_Click.
 */
#include "commands/frmAbout.h"

#include <commctrl.h>

#include <iterator>
#include <memory>

namespace quorvel {
namespace {

constexpr DWORD kLabelStyle = SS_LEFT | SS_NOPREFIX;

constexpr ControlLayout kControls[] = {
    {frmAbout::label1, WC_STATICW, u"This is a simple Table Function.  ", kLabelStyle, 40, 24, 161, 13, true},
    {frmAbout::button1, WC_BUTTONW, u"Close", BS_PUSHBUTTON | WS_TABSTOP, 83, 75, 75, 23, false},
    {frmAbout::label2, WC_STATICW, u"Version 1.0", kLabelStyle, 90, 47, 60, 13, true},
};

constexpr WindowLayout kWindow{u"About", 254, 130, kControls, std::size(kControls)};

}  // namespace

frmAbout::frmAbout() noexcept : ModelessWindow(kWindow) {}

HWND frmAbout::Show() noexcept {
    try {
        return ModelessWindow::show(std::unique_ptr<ModelessWindow>(new frmAbout()));
    } catch (...) {
        // Show is noexcept, so an escaping exception would end the program; the caller gets null
        // instead.
        return nullptr;
    }
}

void frmAbout::onCommand(int id, int notifyCode) {
    if (id == button1 && notifyCode == BN_CLICKED) button1_Click();
}

}  // namespace quorvel
