// "Table": pick rows and columns, press Create, and the table is written at the caret.
#pragma once

#include "commands/modeless_window.h"
#include "host/host.h"

namespace quorvel {

class frmtable final : public ModelessWindow {
public:
    enum : int { button1 = 101, label1, label2, comboBox1, comboBox2, progressBar };

    // Builds a new window and shows it without blocking.
    static HWND Show() noexcept;

private:
    frmtable() noexcept;
    void onControlsCreated() override;
    void onThemed() override;
    static LRESULT CALLBACK darkBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR colorsData) noexcept;
    void onCommand(int id, int notifyCode) override;
    void button1_Click();

    DarkModeColors barColors_{};  // what the bar is painted in while the editor is dark
};

}  // namespace quorvel
