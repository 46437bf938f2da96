// "About": what the plugin is and its version.
#pragma once

#include "commands/modeless_window.h"

namespace quorvel {

class frmAbout final : public ModelessWindow {
public:
    enum : int { label1 = 201, button1, label2 };

    // Builds a new window and shows it without blocking.
    static HWND Show() noexcept;

private:
    frmAbout() noexcept;
    void onCommand(int id, int notifyCode) override;
    void button1_Click() noexcept { close(); }
};

}  // namespace quorvel
