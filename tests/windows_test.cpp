// The table and About windows, driven through their controls as a user would.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/frmAbout.h"
#include "commands/frmtable.h"
#include "commands/insert_pacing.h"
#include "commands/table_text.h"
#include "controls.h"
#include "editor.h"
#include "host/host_messages.h"
#include "host/plugin_base.h"
#include "scintilla_messages.h"
#include "table_fragments.h"
#include "window_fixture.h"
#include "wine_support.h"

namespace {

using quorvel::frmAbout;
using quorvel::frmtable;
using testing_support::MessageBoxWatcher;
using testing_support::settle;

std::wstring text(HWND hwnd) { return standin::windowText(hwnd); }

// Finds the controls by their ids inside a given window, so the helpers also work with several
// table windows open at once. The actions end with settle, which lets the editor's loop run before
// a test looks at the result.
class WindowsTest : public EditorFixture {
protected:
    HWND openTable() {
        const HWND hwnd = frmtable::Show();
        settle(editor);
        return hwnd;
    }
    HWND rows(HWND table) const { return ::GetDlgItem(table, frmtable::comboBox1); }
    HWND columns(HWND table) const { return ::GetDlgItem(table, frmtable::comboBox2); }
    HWND create(HWND table) const { return ::GetDlgItem(table, frmtable::button1); }
    // Setting the text of an editable combo box fills its edit field, as typing would; no list
    // entry has to match, so texts such as "abc" can be tried too.
    void type(HWND combo, const wchar_t* value) {
        ::SetWindowTextW(combo, value);
        settle(editor, 1);
    }
    // The click is sent, not posted, so it returns when the handler is done, including any message
    // box the handler shows. A test that expects a box therefore has to set up its
    // MessageBoxWatcher before it calls this.
    void press(HWND button) {
        ::SendMessageW(button, BM_CLICK, 0, 0);
        settle(editor, 1);
    }
    // Keys as the user types them: posted to the focus and routed by the editor's loop.
    void key(UINT vk) {
        // Read once, so that key down and key up go to the same window even if the first one moves
        // the focus. The value 0xC0000001 marks a key that was down and is now released, with a
        // repeat count of one.
        const HWND focus = ::GetFocus();
        ::PostMessageW(focus, WM_KEYDOWN, vk, 1);
        ::PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
        settle(editor, 1);
    }
    // An editable combo box passes the focus on to the edit control inside it, so the parent of
    // the focused window counts as well. The control must exist: a null handle would match when
    // nothing has the focus.
    bool focusIn(HWND control) const {
        const HWND focus = ::GetFocus();
        return focus == control || ::GetParent(focus) == control;
    }
};

TEST_F(WindowsTest, TableWindowAsSpecified) {
    const HWND table = openTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(::IsWindowVisible(table));
    EXPECT_EQ(text(table), L"Table");
    EXPECT_EQ(::GetWindow(table, GW_OWNER), nullptr);
    // The frame can be resized, minimised and closed but not maximised, so the bits are tested one
    // by one and other style bits are free to change.
    const LONG style = ::GetWindowLongW(table, GWL_STYLE);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);

    EXPECT_EQ(text(create(table)), L"Create");
    EXPECT_EQ(text(::GetDlgItem(table, frmtable::label1)), L"Row");
    EXPECT_EQ(text(::GetDlgItem(table, frmtable::label2)), L"Column");
    for (HWND combo : {rows(table), columns(table)}) {
        ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 50);
        for (int i = 0; i < 50; ++i) {
            wchar_t item[8] = {};
            ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            EXPECT_EQ(std::wstring(item), std::to_wstring(i + 1));
        }
        // The list is filled but nothing is picked, and the edit field is empty: a user who clicks
        // Create at once is asked for the number of rows.
        EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(text(combo), L"");
        // The two lowest bits hold the kind of combo box. Only the value 2, CBS_DROPDOWN, has both
        // a list that drops down and a text field to type in; 3 would allow nothing but the listed
        // numbers.
        EXPECT_EQ(::GetWindowLongW(combo, GWL_STYLE) & 3, CBS_DROPDOWN) << "editable text field";
    }
    EXPECT_TRUE(focusIn(create(table))) << "Create holds the focus";
    // Beyond the specified controls, a progress bar for long tables: hidden, out of the tab
    // order, left of Create and clear of it.
    const HWND bar = ::GetDlgItem(table, frmtable::progressBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(_wcsicmp(standin::className(bar).c_str(), PROGRESS_CLASSW), 0);
    EXPECT_FALSE(::IsWindowVisible(bar));
    EXPECT_EQ(::GetWindowLongW(bar, GWL_STYLE) & WS_TABSTOP, 0);
    // All rectangles are compared in screen coordinates. The client area starts out relative to
    // the window, so its two corners are mapped to the screen first.
    RECT barRect{}, buttonRect{}, client{}, overlap{};
    ::GetWindowRect(bar, &barRect);
    ::GetWindowRect(create(table), &buttonRect);
    ::GetClientRect(table, &client);
    ::MapWindowPoints(table, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_FALSE(::IntersectRect(&overlap, &barRect, &buttonRect));
    // Strictly less, so at least one pixel stays free between bar and button.
    EXPECT_LT(barRect.right, buttonRect.left);
    EXPECT_TRUE(barRect.top >= buttonRect.top && barRect.bottom <= buttonRect.bottom) << "level with Create";
    EXPECT_TRUE(barRect.left >= client.left && barRect.bottom <= client.bottom);
    // With FALSE the message returns the upper limit, which has to be the range the pacing code
    // counts in.
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), quorvel::kProgressRange);
    // A focused button looks like the default one; away from it, none is.
    ::SendMessageW(table, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(rows(table)), TRUE);
    // The low four bits hold the button type: BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1. The
    // focus was moved with WM_NEXTDLGCTL because that also updates the default button's look,
    // which SetFocus alone does not.
    EXPECT_EQ(::GetWindowLongW(create(table), GWL_STYLE) & 0xF, BS_PUSHBUTTON) << "no default button";
}

// Tab works here only if the editor's loop hands the key to the dialog manager, so this covers the
// registration with the editor as well as the order. TabOrderIsCreateRowsColumns asks the dialog
// manager directly and needs no keys.
TEST_F(WindowsTest, TabOrderThroughTheEditorsDialogRouting) {
    const HWND table = openTable();
    ASSERT_TRUE(focusIn(create(table)));
    key(VK_TAB);
    EXPECT_TRUE(focusIn(rows(table)));
    key(VK_TAB);
    EXPECT_TRUE(focusIn(columns(table)));
    key(VK_TAB);
    EXPECT_TRUE(focusIn(create(table))) << "labels are skipped";
}

// The taskbar and Alt+Tab show the editor's icons on our windows, which never own them.
TEST_F(WindowsTest, WindowsCarryTheEditorsIcons) {
    // Without these checks a missing icon would be null on both sides and the comparisons below
    // would pass with nothing set.
    ASSERT_NE(editor.smallIcon(), nullptr);
    ASSERT_NE(editor.bigIcon(), nullptr);
    const HWND table = openTable();
    const HWND about = frmAbout::Show();
    settle(editor);
    for (const HWND window : {table, about}) {
        EXPECT_EQ(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(editor.smallIcon()));
        EXPECT_EQ(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(editor.bigIcon()));
    }
    quorvel::ModelessWindow::closeAll();
    settle(editor);
    // The call succeeds only while the icon handle is still valid, which is how the test sees that
    // closing the windows did not destroy it. It also creates two bitmaps that belong to the
    // caller.
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(editor.bigIcon(), &info)) << "closing our windows left the editor's icon alone";
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
}

TEST_F(WindowsTest, IconsFallBackToTheEditorsClassAndOtherwiseStayDefault) {
    // Both icons are taken off the editor's window, which leaves its class as the one place to
    // find an icon.
    const HWND main = editor.mainWindow();
    ::SendMessageW(main, WM_SETICON, ICON_SMALL, 0);
    ::SendMessageW(main, WM_SETICON, ICON_BIG, 0);
    const HWND plain = openTable();
    EXPECT_EQ(::SendMessageW(plain, WM_GETICON, ICON_SMALL, 0), 0) << "no icon of the editor: the default";
    EXPECT_EQ(::SendMessageW(plain, WM_GETICON, ICON_BIG, 0), 0);

    // The editor's class icon, when its window has none of its own; put back afterwards.
    const auto previous = ::SetClassLongPtrW(main, GCLP_HICON, reinterpret_cast<LONG_PTR>(editor.bigIcon()));
    // A second window is opened because the first one was made before the class had this icon. The
    // small icon is compared with what the class reports for it, not with a fixed handle.
    const HWND fromClass = openTable();
    EXPECT_EQ(::SendMessageW(fromClass, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(editor.bigIcon()));
    EXPECT_EQ(::SendMessageW(fromClass, WM_GETICON, ICON_SMALL, 0), ::GetClassLongPtrW(main, GCLP_HICONSM));
    ::SetClassLongPtrW(main, GCLP_HICON, previous);
}

// Screen readers name a box after the static text right before it in z-order.
TEST_F(WindowsTest, EachBoxComesRightAfterItsLabel) {
    // The order of the children does two jobs: it is the tab order, and it ties each label to the
    // box after it. A control put between a label and its box would take the label away from the
    // box.
    const HWND table = openTable();
    for (const auto& [combo, label, caption] :
         {std::tuple{rows(table), frmtable::label1, L"Row"}, std::tuple{columns(table), frmtable::label2, L"Column"}}) {
        // GW_HWNDPREV gives the sibling just before the box in z-order, which must be the label
        // itself, with nothing in between.
        const HWND before = ::GetWindow(combo, GW_HWNDPREV);
        EXPECT_EQ(before, ::GetDlgItem(table, label));
        EXPECT_EQ(_wcsicmp(standin::className(before).c_str(), L"Static"), 0)
            << "a box is named only by a static control";
        EXPECT_EQ(text(before), caption);
    }
    using Child = std::pair<std::wstring, std::wstring>;
    // The progress bar, hidden until a long table, follows Create, so no label names it.
    EXPECT_EQ(standin::childrenInZOrder(table), (std::vector<Child>{{L"Button", L"Create"},
                                                                    {L"msctls_progress32", L""},
                                                                    {L"Static", L"Row"},
                                                                    {L"ComboBox", L""},
                                                                    {L"Static", L"Column"},
                                                                    {L"ComboBox", L""}}));
    // The About window has no box: its button carries its own name, its labels are read as text.
    const HWND about = frmAbout::Show();
    settle(editor);
    // The two spaces at the end of the first caption are part of the text and are compared too.
    EXPECT_EQ(standin::childrenInZOrder(about), (std::vector<Child>{{L"Static", L"This is a simple Table Function.  "},
                                                                    {L"Button", L"Close"},
                                                                    {L"Static", L"Version 1.0"}}));
}

TEST_F(WindowsTest, TabOrderIsCreateRowsColumns) {
    const HWND table = openTable();
    // With no starting control the dialog manager returns the first tab stop. The three stops form
    // a ring, so the one after the columns is Create again, and going back from Create gives the
    // columns.
    EXPECT_EQ(::GetNextDlgTabItem(table, nullptr, FALSE), create(table));
    EXPECT_EQ(::GetNextDlgTabItem(table, create(table), FALSE), rows(table));
    EXPECT_EQ(::GetNextDlgTabItem(table, rows(table), FALSE), columns(table));
    EXPECT_EQ(::GetNextDlgTabItem(table, columns(table), FALSE), create(table));
    EXPECT_EQ(::GetNextDlgTabItem(table, create(table), TRUE), columns(table)) << "Shift+Tab goes back";
    // Asking for the next stop moves nothing, so the focus is still on Create.
    EXPECT_TRUE(focusIn(create(table)));
}

TEST_F(WindowsTest, RegistersWithTheEditorAndAsksForDarkMode) {
    const HWND table = openTable();
    const HWND about = frmAbout::Show();
    settle(editor);
    // Comparing whole lists fixes number and order: one registration for each window, in the order
    // they were opened. A handle left behind after its window is gone would have the editor route
    // keys to a dead window.
    EXPECT_EQ(editor.modelessDialogs(), (std::vector<HWND>{table, about}));
    ASSERT_EQ(editor.darkModeRequests().size(), 2u);
    EXPECT_EQ(editor.darkModeRequests()[0].window, table);
    EXPECT_EQ(editor.darkModeRequests()[0].flags, 0xBu);
    EXPECT_EQ(editor.darkModeRequests()[1].window, about);
    ::SendMessageW(table, WM_CLOSE, 0, 0);
    settle(editor);
    EXPECT_EQ(editor.modelessDialogs(), (std::vector<HWND>{about})) << "unregistered when destroyed";
}

// One count is typed and the other picked from the list, so both ways of filling a box reach the
// table. The 3 by 4 table makes 2 + 3 * (2 + 3 * 4) = 44 replacements, all in view 1, while view 0
// gets no message at all.
TEST_F(WindowsTest, CreateWritesToTheCurrentViewAndCloses) {
    const HWND table = openTable();
    type(rows(table), L"3");
    ::SendMessageW(columns(table), CB_SETCURSEL, 3, 0);  // picks "4" from the list
    editor.setCurrentView(1);
    press(create(table));
    EXPECT_FALSE(::IsWindow(table));
    EXPECT_EQ(editor.replaceSelTexts(1).size(), quorvel::tableFragmentCount(3, 4));
    EXPECT_NE(editor.text(1).find("<td>Row 3, Cell 4</td>"), std::string::npos);
    EXPECT_EQ(editor.scintillaMessageCount(0), 0u);
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 0u);
}

// The window opens while view 1 is current and Create is clicked while view 0 is. A view
// remembered at opening time would put the table into the wrong document; not even a query may go
// to the other view.
TEST_F(WindowsTest, ViewIsTheOneCurrentAtTheClick) {
    editor.setCurrentView(1);
    const HWND table = openTable();
    type(rows(table), L"1");
    type(columns(table), L"1");
    editor.setCurrentView(0);  // the user switches views while the window is open
    press(create(table));
    EXPECT_EQ(editor.text(0), "<table border=\"1\">\n\t<tr>\n\t\t<td>Row 1, Cell 1</td>\n\t</tr>\n\t</table>");
    EXPECT_EQ(editor.scintillaMessageCount(1), 0u);
}

TEST_F(WindowsTest, ClosingByTheFrameWritesNothing) {
    const HWND table = openTable();
    // Valid counts are filled in, so that a table would appear if closing the window ran the same
    // path as Create.
    type(rows(table), L"2");
    type(columns(table), L"2");
    ::SendMessageW(table, WM_SYSCOMMAND, SC_CLOSE, 0);
    settle(editor);
    EXPECT_FALSE(::IsWindow(table));
    EXPECT_EQ(editor.scintillaMessageCount(0) + editor.scintillaMessageCount(1), 0u);
}

TEST_F(WindowsTest, EnterAndEscapeNeitherCreateNorClose) {
    const HWND table = openTable();
    type(rows(table), L"2");
    type(columns(table), L"2");
    ::SetFocus(rows(table));
    // In a box, Enter would press a default button and Escape would act as Cancel. The window has
    // neither, so both keys leave it open and the view untouched; valid counts are in place to
    // make a wrong press visible.
    key(VK_RETURN);
    key(VK_ESCAPE);
    EXPECT_TRUE(::IsWindow(table));
    EXPECT_EQ(editor.scintillaMessageCount(0), 0u);
    ::SetFocus(create(table));
    key(VK_RETURN);  // the focused button is pressed like any button
    settle(editor);
    EXPECT_FALSE(::IsWindow(table));
    EXPECT_EQ(editor.replaceSelTexts(0).size(), quorvel::tableFragmentCount(2, 2));
}

TEST_F(WindowsTest, TwoTableWindowsAreIndependent) {
    const HWND first = openTable();
    const HWND second = openTable();
    ASSERT_NE(first, second);
    type(rows(first), L"1");
    type(columns(first), L"2");
    type(rows(second), L"2");
    type(columns(second), L"1");
    // The younger window goes first, which shows that the older one keeps its own counts. The
    // editor's record of replacements keeps growing: 12 for 2 by 1, then 10 more for 1 by 2.
    press(create(second));
    EXPECT_FALSE(::IsWindow(second));
    ASSERT_TRUE(::IsWindow(first));
    EXPECT_EQ(text(rows(first)), L"1");
    EXPECT_EQ(editor.replaceSelTexts(0).size(), quorvel::tableFragmentCount(2, 1));
    press(create(first));
    EXPECT_EQ(editor.replaceSelTexts(0).size(), quorvel::tableFragmentCount(2, 1) + quorvel::tableFragmentCount(1, 2));
}

TEST_F(WindowsTest, UnreadableOrTooLargeCountsWriteNothingAndSayWhy) {
    struct Case {
        const wchar_t* rows;
        const wchar_t* columns;
        // The id of the control that has to hold the focus after the message box is closed, so the
        // user can correct that field at once.
        int badField;
        const wchar_t* mustSay;
    };
    // U+0663 is a digit in Unicode but not one of 0 to 9, so it has to be refused like a letter.
    // 2147483648 is one more than the largest int. The last case keeps to the row limit and fails
    // on the 40,000 cells, which is blamed on the columns.
    const Case cases[] = {
        {L"", L"", frmtable::comboBox1, L"enter the number of rows"},
        {L"3", L"", frmtable::comboBox2, L"enter the number of columns"},
        {L"abc", L"3", frmtable::comboBox1, L"is not a number of rows"},
        {L"3", L"4.5", frmtable::comboBox2, L"is not a number of columns"},
        {L"1,000", L"3", frmtable::comboBox1, L"digits only"},
        {L"0x10", L"3", frmtable::comboBox1, L"digits only"},
        {L"\x0663", L"3", frmtable::comboBox1, L"is not a number"},
        {L"2147483648", L"1", frmtable::comboBox1, L"out of range"},
        {L"20001", L"1", frmtable::comboBox1, L"at most 20,000 rows"},
        {L"200", L"200", frmtable::comboBox2, L"at most 20,000 cells"},
    };
    // One window serves all the cases, so a refusal must leave it usable for the next attempt.
    const HWND table = openTable();
    for (const Case& c : cases) {
        type(rows(table), c.rows);
        type(columns(table), c.columns);
        // Set up before the click, because press does not return until the message box has been
        // answered. A new watcher for each case lets the count start again.
        MessageBoxWatcher watcher(table);
        press(create(table));
        EXPECT_EQ(watcher.count(), 1) << c.mustSay;
        EXPECT_NE(watcher.lastText().find(c.mustSay), std::wstring::npos)
            << std::string(watcher.lastText().begin(), watcher.lastText().end());
        EXPECT_EQ(watcher.lastTitle(), L"Quorvel");
        ASSERT_TRUE(::IsWindow(table)) << c.mustSay;
        EXPECT_EQ(text(rows(table)), c.rows) << "texts stay as typed";
        EXPECT_EQ(text(columns(table)), c.columns);
        const HWND bad = ::GetDlgItem(table, c.badField);
        EXPECT_TRUE(focusIn(bad)) << c.mustSay;
        // The start value 1 is wrong on purpose: if the box did not answer, the check for 0 would
        // fail. For the empty text in the first case the selection runs from 0 to 0.
        DWORD start = 1, end = 0;
        ::SendMessageW(bad, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, static_cast<DWORD>(::GetWindowTextLengthW(bad))) << "the text is selected for retyping";
    }
    // No view has received any Scintilla message, so the counts are judged before the document is
    // touched or even asked about.
    EXPECT_EQ(editor.scintillaMessageCount(0) + editor.scintillaMessageCount(1), 0u);

    // After all that, a good request still works in the same window.
    type(rows(table), L" 60 ");
    type(columns(table), L"3");
    press(create(table));
    EXPECT_FALSE(::IsWindow(table));
    EXPECT_EQ(editor.replaceSelTexts(0).size(), quorvel::tableFragmentCount(60, 3));
}

// A read-only document takes nothing: the user is told, and keeps the window and the counts.
TEST_F(WindowsTest, ReadOnlyDocumentSaysSoAndKeepsTheWindow) {
    // The text goes in first, since Scintilla refuses changes to a document that is already
    // read-only.
    editor.setText(0, "read-only text");
    editor.send(0, standin::SCI_SETREADONLY, 1);
    const HWND table = openTable();
    type(rows(table), L"2");
    type(columns(table), L"3");
    {
        // The watcher lives only in this block; the later click, on a document that can be
        // written, is expected to close the window without a box.
        MessageBoxWatcher watcher(table);
        press(create(table));
        EXPECT_EQ(watcher.count(), 1);
        EXPECT_EQ(watcher.lastText(), L"The document is read-only. Nothing was written.");
        EXPECT_EQ(watcher.lastTitle(), L"Quorvel");
    }
    ASSERT_TRUE(::IsWindow(table)) << "the window stays open";
    EXPECT_EQ(text(rows(table)), L"2");
    EXPECT_EQ(text(columns(table)), L"3");
    EXPECT_EQ(editor.text(0), "read-only text");
    // Nothing was sent and then refused: the read-only state is found before the first fragment
    // goes out.
    EXPECT_TRUE(editor.replaceSelTexts(0).empty());

    // Once the document can be written, the same window writes the table and closes.
    editor.send(0, standin::SCI_SETREADONLY, 0);
    press(create(table));
    EXPECT_FALSE(::IsWindow(table));
    // The complete list is compared, so the refused first attempt may not leave a missing or
    // doubled fragment behind.
    EXPECT_EQ(editor.replaceSelTexts(0), testing_support::collectFragments(2, 3));
}

TEST_F(WindowsTest, NonPositiveCountsWriteOnlyTheFrame) {
    struct Case {
        const wchar_t* rows;
        const wchar_t* columns;
        const char* document;
    };
    // Zero or negative rows leave only the opening and closing tags. One row with -2 columns still
    // gets its row tags, with nothing between them.
    const Case cases[] = {
        {L"0", L"7", "<table border=\"1\">\n\t</table>"},
        {L"-3", L"4", "<table border=\"1\">\n\t</table>"},
        {L"1", L"-2", "<table border=\"1\">\n\t<tr>\n\t\t\n\t</tr>\n\t</table>"},
    };
    for (const Case& c : cases) {
        // The table of the previous case is still in the document and would stand before the new
        // one.
        editor.setText(0, "");
        const HWND table = openTable();
        type(rows(table), c.rows);
        type(columns(table), c.columns);
        press(create(table));
        EXPECT_FALSE(::IsWindow(table));
        EXPECT_EQ(editor.text(0), c.document);
    }
}

TEST_F(WindowsTest, FiftyByFiftyIsAccepted) {
    const HWND table = openTable();
    ::SendMessageW(rows(table), CB_SETCURSEL, 49, 0);
    ::SendMessageW(columns(table), CB_SETCURSEL, 49, 0);
    press(create(table));
    EXPECT_FALSE(::IsWindow(table));
    // Index 49 picked the entry "50" in both lists. The 2,500 cells are far below the limit of
    // 20,000, and 2 + 50 * (2 + 3 * 50) gives 7602 replacements.
    EXPECT_EQ(editor.replaceSelTexts(0).size(), 7602u);
}

TEST_F(WindowsTest, AboutWindowAsSpecifiedAndClosedByItsButton) {
    // Two calls give two separate windows, and the second one, opened last, has the focus on its
    // button. That is why Escape further down goes to the second window after the first is closed.
    const HWND first = frmAbout::Show();
    const HWND second = frmAbout::Show();
    settle(editor);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(first), L"About");
    EXPECT_EQ(::GetWindowLongW(first, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(text(::GetDlgItem(first, frmAbout::label1)), L"This is a simple Table Function.  ");
    EXPECT_EQ(text(::GetDlgItem(first, frmAbout::label2)), L"Version 1.0");
    EXPECT_EQ(text(::GetDlgItem(first, frmAbout::button1)), L"Close");
    EXPECT_TRUE(focusIn(::GetDlgItem(second, frmAbout::button1)));
    press(::GetDlgItem(first, frmAbout::button1));
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(::IsWindow(second)) << "closing one leaves the other";
    key(VK_ESCAPE);
    EXPECT_TRUE(::IsWindow(second)) << "no cancel button";
}

// A window of ours made and driven by a thread of its own, until told to end.
struct OtherThreadsWindow {
    // Both events are manual-reset and start unset: once set they stay set, so it does not matter
    // whether the other side is already waiting.
    HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
    bool alive = false;
    // Starts at a value other than the expected 0, so the check cannot pass unless the thread has
    // really stored its reading.
    LONG_PTR procAfter = -1;
    OtherThreadsWindow() = default;
    // A copy would close the same two handles a second time, and the thread keeps a pointer to
    // this very object.
    OtherThreadsWindow(const OtherThreadsWindow&) = delete;
    OtherThreadsWindow& operator=(const OtherThreadsWindow&) = delete;
    ~OtherThreadsWindow() {
        ::CloseHandle(created);
        ::CloseHandle(done);
    }
};

DWORD WINAPI ownWindowOnThisThread(LPVOID arg) {
    auto* s = static_cast<OtherThreadsWindow*>(arg);
    // A window belongs to the thread that creates it, and DestroyWindow works only on that thread.
    // Opening it here gives the test a window that closeAll, called from the editor's thread,
    // cannot destroy.
    s->window = frmAbout::Show();
    ::SetEvent(s->created);
    MSG msg;
    // The wait returns WAIT_OBJECT_0 for the event and the next value for new input, so the loop
    // serves messages until the event is set. The inner loop empties the queue, because the wait
    // does not wake again for messages it has already reported.
    while (::MsgWaitForMultipleObjects(1, &s->done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    // Read after the event, and so after closeAll has returned on the other thread, but before the
    // window is destroyed, when both answers would be lost.
    s->alive = ::IsWindow(s->window) != FALSE;
    s->procAfter = ::GetWindowLongPtrW(s->window, DWLP_DLGPROC);
    ::DestroyWindow(s->window);  // its own thread can; only the dialog manager sees it go
    return 0;
}

// A window that closeAll cannot destroy, because another thread owns it, keeps no tie to
// our code: the library may be unloaded under it.
TEST_F(WindowsTest, CloseAllDetachesAWindowItCannotDestroy) {
    OtherThreadsWindow shared;
    const HANDLE thread = ::CreateThread(nullptr, 0, ownWindowOnThisThread, &shared, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The window asks the editor's main window, on this thread, for things while it opens.
    const auto waitPumping = [this](HANDLE h) {
        // Waits in steps of 10 ms, for about ten seconds at most, and pumps in between. A message
        // sent from the other thread to the editor is answered only while this thread handles
        // messages, so one long wait would leave both threads waiting for each other.
        for (int i = 0; i < 1000; ++i) {
            if (::WaitForSingleObject(h, 10) == WAIT_OBJECT_0) return true;
            editor.pump();
        }
        return false;
    };
    ASSERT_TRUE(waitPumping(shared.created));
    ASSERT_NE(shared.window, nullptr);
    // The list of open windows covers all threads: this one was opened elsewhere and is counted
    // here.
    ASSERT_EQ(quorvel::ModelessWindow::openCount(), 1u);

    quorvel::ModelessWindow::closeAll();
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 0u) << "closeAll returns with nothing left on its list";
    ::SetEvent(shared.done);
    // The thread has to end before its results are read. After that nothing writes to the shared
    // object any more, so its fields need no lock.
    ASSERT_TRUE(waitPumping(thread));
    ::CloseHandle(thread);
    EXPECT_TRUE(shared.alive) << "another thread's window is not destroyed from here";
    EXPECT_EQ(shared.procAfter, 0) << "no procedure of ours is left on it";
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 0u);
}

TEST_F(WindowsTest, CloseAllLeavesNoWindowAndWritesNothing) {
    // Closing everything must not act like Create, although both boxes hold valid counts, and it
    // must take both windows off the editor's list as well.
    const HWND table = openTable();
    type(rows(table), L"2");
    type(columns(table), L"2");
    const HWND about = frmAbout::Show();
    quorvel::ModelessWindow::closeAll();
    settle(editor);
    EXPECT_FALSE(::IsWindow(table));
    EXPECT_FALSE(::IsWindow(about));
    EXPECT_TRUE(editor.modelessDialogs().empty());
    EXPECT_EQ(editor.scintillaMessageCount(0), 0u);
}

// Another application's window, on a thread of its own, that takes the activation away from
// the editor's thread when asked and gives it back when done.
class OtherApplication {
public:
    OtherApplication() : thread_(::CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
    // Tells the thread to end and gives it up to five seconds. The thread destroys its own window
    // on the way out, which hands the activation back; the handles are closed after the wait
    // because the thread uses them until then.
    ~OtherApplication() {
        if (thread_ == nullptr) return;
        ::SetEvent(done_);
        ::WaitForSingleObject(thread_, 5000);
        ::CloseHandle(thread_);
        ::CloseHandle(activated_);
        ::CloseHandle(done_);
    }
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;
    HANDLE activated() const noexcept { return activated_; }
    bool started() const noexcept { return thread_ != nullptr; }

private:
    static DWORD WINAPI run(LPVOID arg) {
        auto* self = static_cast<OtherApplication*>(arg);
        // The STATIC class is built into Windows, so no window class has to be registered for this
        // thread.
        const HWND window = ::CreateWindowExW(0, L"STATIC", L"Another application", WS_OVERLAPPEDWINDOW, 600, 500, 200,
                                              100, nullptr, nullptr, nullptr, nullptr);
        ::ShowWindow(window, SW_SHOW);
        ::SetForegroundWindow(window);
        ::SetActiveWindow(window);
        ::SetEvent(self->activated_);
        MSG msg;
        while (::MsgWaitForMultipleObjects(1, &self->done_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        }
        ::DestroyWindow(window);
        return 0;
    }
    HANDLE activated_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Declared last on purpose: members are initialised in the order they are declared, and the
    // thread started here uses both events through the object at once. Moved above them, it could
    // run with handles that do not exist yet.
    HANDLE thread_;
};

// With the editor always on top, our windows open in the same band, above it, and leave the
// band once the editor has left it, at the latest when its application loses activation.
class WindowsTopmostTest : public WindowsTest {
protected:
    static bool topmost(HWND window) { return (::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // Walks down the z-order from the window and reports whether the other one comes later. If the
    // other one is higher up, the walk reaches the end and the answer is false.
    static bool above(HWND window, HWND other) {
        for (HWND next = ::GetWindow(window, GW_HWNDNEXT); next != nullptr; next = ::GetWindow(next, GW_HWNDNEXT)) {
            if (next == other) return true;
        }
        return false;
    }
    void setEditorTopmost(bool on) {
        ::SetWindowPos(editor.mainWindow(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Makes sure that the editor really changed bands, since everything checked afterwards
        // depends on it.
        ASSERT_EQ(topmost(editor.mainWindow()), on);
    }
    // Another application takes the activation; this thread answers what it is sent meanwhile.
    void deactivate(OtherApplication& other) {
        ASSERT_TRUE(other.started());
        // Waits about five seconds at most, 500 steps of 10 ms, and lets the editor handle its
        // messages in between. Switching the activation sends messages to this thread's windows,
        // and they must be answered meanwhile.
        for (int i = 0; i < 500 && ::WaitForSingleObject(other.activated(), 10) != WAIT_OBJECT_0; ++i) editor.pump();
        settle(editor);
        // The foreground window must belong to another thread by now; otherwise nothing was
        // deactivated and the checks on the bands would say nothing.
        ASSERT_NE(::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr), ::GetCurrentThreadId())
            << "the other application did not take the activation";
    }
};

TEST_F(WindowsTopmostTest, WindowsFollowAnEditorAlwaysOnTop) {
    setEditorTopmost(true);
    const HWND table = openTable();
    const HWND about = frmAbout::Show();
    settle(editor);
    for (const HWND window : {table, about}) {
        EXPECT_TRUE(topmost(window));
        EXPECT_TRUE(above(window, editor.mainWindow())) << "in front of the editor, not behind it";
        EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr) << "still unowned";
    }

    // The user turns Always on Top off: the editor says nothing, but once its application
    // loses activation, ours are in the common band again.
    setEditorTopmost(false);
    // Lives to the end of the test, so its window still exists when the table window is brought
    // back to the foreground.
    OtherApplication other;
    deactivate(other);
    for (const HWND window : {table, about}) {
        EXPECT_FALSE(topmost(window));
        EXPECT_TRUE(above(editor.mainWindow(), window)) << "right below the editor";
    }

    // Back on, and the application active again: ours follow.
    setEditorTopmost(true);
    ::SetForegroundWindow(table);
    settle(editor);
    for (const HWND window : {table, about}) EXPECT_TRUE(topmost(window));
}

TEST_F(WindowsTopmostTest, AnEditorNotOnTopChangesNothing) {
    // The starting point has to hold first: if the editor were on top already, the checks below
    // would test the other case.
    ASSERT_FALSE(topmost(editor.mainWindow()));
    const HWND table = openTable();
    const HWND about = frmAbout::Show();
    settle(editor);
    EXPECT_FALSE(topmost(table));
    EXPECT_FALSE(topmost(about));
    OtherApplication other;
    deactivate(other);
    EXPECT_FALSE(topmost(table));
    EXPECT_FALSE(topmost(about));
    // The influence goes one way: our windows follow the editor's band, and opening or
    // deactivating them does not move the editor.
    EXPECT_FALSE(topmost(editor.mainWindow()));
}

// Sizes against the font the window really got, at whatever DPI the prefix has.
class LayoutTest : public WindowsTest {
protected:
    // Average width and height of a character in the dialog's font, in pixels. All expected
    // positions are scaled by these two numbers.
    struct Cell {
        int cx, cy;
    };
    // Measured here the way the dialog manager does, independently of the plugin.
    static Cell measure(HWND window, HFONT font) {
        HDC dc = ::GetDC(window);
        const HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
        // The average of 52 letters, with half of 52 added so that the division rounds to the
        // nearest pixel: a width of 330 gives 356 / 52 = 6, and 340 gives 366 / 52 = 7.
        return {static_cast<int>((size.cx + 26) / 52), static_cast<int>(tm.tmHeight)};
    }
    static SIZE textSize(HWND window, HFONT font, const std::wstring& s) {
        HDC dc = ::GetDC(window);
        const HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
        return size;
    }
    // The rectangle of a window comes in screen coordinates, so its two corners are mapped into
    // the parent's client area, where the expected positions are measured from.
    static RECT clientRectOf(HWND child) {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // Positions and sizes for a font cell of 6 by 13 pixels; checkWindow scales them to the real
    // font. With autoSize the control must be as large as its text and w and h are not used.
    // Without checkHeight the height is left open, as for the combo boxes, which set it from their
    // font.
    struct Expected {
        int id, x, y, w, h;
        bool autoSize, checkHeight;
    };
    void checkWindow(HWND window, int clientW, int clientH, std::initializer_list<Expected> controls) {
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
        // A null answer means that the window uses the system font, and then there would be
        // nothing to measure the layout against.
        ASSERT_NE(font, nullptr);
        const Cell cell = measure(window, font);
        // MulDiv rounds to the nearest whole number. With a cell of 6 by 13 the numbers stay as
        // they are; with 8 by 16 a width of 175 becomes 233 and a height of 151 becomes 186.
        const auto sx = [&](int v) { return ::MulDiv(v, cell.cx, 6); };
        const auto sy = [&](int v) { return ::MulDiv(v, cell.cy, 13); };
        RECT client{};
        ::GetClientRect(window, &client);
        EXPECT_EQ(client.right, sx(clientW));
        EXPECT_EQ(client.bottom, sy(clientH));
        for (const Expected& e : controls) {
            const HWND child = ::GetDlgItem(window, e.id);
            const RECT r = clientRectOf(child);
            EXPECT_EQ(r.left, sx(e.x)) << e.id;
            EXPECT_EQ(r.top, sy(e.y)) << e.id;
            if (e.autoSize) {
                const SIZE t = textSize(window, font, standin::windowText(child));
                EXPECT_EQ(r.right - r.left, t.cx) << e.id;
                EXPECT_EQ(r.bottom - r.top, t.cy) << e.id;
            } else {
                EXPECT_EQ(r.right - r.left, sx(e.w)) << e.id;
                if (e.checkHeight) {
                    EXPECT_EQ(r.bottom - r.top, sy(e.h)) << e.id;
                }
            }
            // Scaled texts can grow faster than the window, so each control must also end inside
            // the client area.
            EXPECT_LE(r.right, client.right) << "control " << e.id << " clipped";
            EXPECT_LE(r.bottom, client.bottom) << "control " << e.id << " clipped";
        }
        std::printf("cell %d x %d at %d dpi: client %ld x %ld\n", cell.cx, cell.cy, dpi(), client.right, client.bottom);
    }
    static int dpi() {
        HDC screen = ::GetDC(nullptr);
        const int d = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        return d;
    }
};

TEST_F(LayoutTest, RunsAtTheExpectedDpi) {
    // The run that prepares a certain DPI names it in this variable, so that the layout tests
    // cannot quietly run at another one. A text that is not a number reads as 0 and fails.
    const char* expected = std::getenv("QUORVEL_EXPECT_DPI");
    if (expected == nullptr) GTEST_SKIP() << "QUORVEL_EXPECT_DPI not set";
    EXPECT_EQ(dpi(), std::atoi(expected));
}

TEST_F(LayoutTest, TableWindowScalesWithItsFont) {
    const HWND table = openTable();
    // In these units the bar ends at 13 + 58 = 71, left of Create at 83, and its height from 108
    // to 123 lies within the button's 104 to 127. That is the arrangement TableWindowAsSpecified
    // checks on the real windows.
    checkWindow(table, 175, 151,
                {{frmtable::button1, 83, 104, 75, 23, false, true},
                 {frmtable::label1, 12, 30, 29, 13, true, false},
                 {frmtable::label2, 91, 30, 42, 13, true, false},
                 {frmtable::comboBox1, 13, 58, 58, 21, false, false},
                 {frmtable::comboBox2, 94, 58, 64, 21, false, false},
                 {frmtable::progressBar, 13, 108, 58, 15, false, true}});
}

TEST_F(LayoutTest, AboutWindowScalesWithItsFont) {
    const HWND about = frmAbout::Show();
    settle(editor);
    checkWindow(about, 254, 130,
                {{frmAbout::label1, 40, 24, 161, 13, true, false},
                 {frmAbout::button1, 83, 75, 75, 23, false, true},
                 {frmAbout::label2, 90, 47, 60, 13, true, false}});
}

TEST_F(LayoutTest, FontGrowsWithTheDpi) {
    const HWND table = openTable();
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(table, WM_GETFONT, 0, 0));
    // At 96 DPI the cell should be 13 pixels high, give or take 4; at 144 DPI it should be 19,
    // give or take 6.
    const Cell cell = measure(table, font);
    // An 8-point font is about 8/72 inch high, whatever the DPI.
    EXPECT_NEAR(cell.cy, dpi() * 13 / 96, dpi() / 24);
}

// A table that takes seconds, as the biggest ones do in the editor: the view takes a few
// milliseconds for each fragment.
class WindowsLongTableTest : public WindowsTest {
protected:
    static constexpr int kRows = 20;
    static constexpr int kColumns = 33;  // 2,022 fragments: over 6 s at 3 ms each
    static constexpr DWORD kFragmentMs = 3;

    void SetUp() override {
        WindowsTest::SetUp();
        // The view must exist before it can be subclassed, so the base class sets up the editor
        // first. The delay travels as the subclass's reference data and reaches slowView as its
        // last argument.
        ASSERT_TRUE(::SetWindowSubclass(editor.view(0), slowView, 1, kFragmentMs));
    }
    void TearDown() override {
        ::RemoveWindowSubclass(editor.view(0), slowView, 1);
        WindowsTest::TearDown();
    }
    HWND openFilled() {
        const HWND table = openTable();
        type(rows(table), std::to_wstring(kRows).c_str());
        type(columns(table), std::to_wstring(kColumns).c_str());
        return table;
    }

private:
    static LRESULT CALLBACK slowView(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR ms) noexcept {
        // Only the insertion of text is slowed down. Questions to the view pass straight through,
        // so the time a table takes depends on the number of its fragments. The sleep blocks the
        // editor's own thread, as slow work in the view would.
        if (message == quorvel::SCI_REPLACESEL) ::Sleep(static_cast<DWORD>(ms));
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }
};

// Work on a thread of its own while the test's thread, the editor's, writes the table.
class Beside {
public:
    // The thread starts in the body, when the work and the flag are already built. Work that
    // refers to local variables needs its Beside declared after them: locals are destroyed in
    // reverse order, so the thread is waited for while they still exist.
    explicit Beside(std::function<void(const std::atomic<bool>& done)> work) : work_(std::move(work)) {
        thread_ = ::CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~Beside() { finish(); }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    bool started() const noexcept { return thread_ != nullptr; }
    // Tells the work to end and waits for it, for seconds at most.
    void finish() {
        // Work that watches the flag ends soon, and work that ignores it is simply waited for. The
        // handle is cleared at the end, so a test can call this early to read results and the
        // destructor then does nothing more.
        done_ = true;
        if (thread_ == nullptr) return;
        EXPECT_EQ(::WaitForSingleObject(thread_, 10000), WAIT_OBJECT_0) << "the thread beside did not end";
        ::CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    static DWORD WINAPI run(void* self) {
        auto* beside = static_cast<Beside*>(self);
        beside->work_(beside->done_);
        return 0;
    }
    std::function<void(const std::atomic<bool>&)> work_;
    std::atomic<bool> done_{false};
    HANDLE thread_ = nullptr;
};

// A message sent from another thread, with a deadline of seconds; false when it ran out.
bool sendWithin(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr) {
    DWORD_PTR answer = 0;
    // The call returns 0 when time runs out, and the answer then stays 0. SMTO_BLOCK keeps the
    // calling thread from handling other messages until it returns.
    const bool answered = ::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_BLOCK, 5000, &answer) != 0;
    if (result != nullptr) *result = static_cast<LRESULT>(answer);
    return answered;
}

// Through all of a table of over 6 s the editor never looks hung, keys typed meanwhile do
// nothing until the table is whole, and the bar shows and fills.
TEST_F(WindowsLongTableTest, TheEditorKeepsAnsweringKeysWaitAndTheBarFills) {
    const HWND table = openFilled();
    const HWND bar = ::GetDlgItem(table, frmtable::progressBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(::IsWindowVisible(bar)) << "no bar before the table";
    const HWND button = create(table);
    ASSERT_TRUE(focusIn(button));

    // Plain variables are enough although other threads write them: the counts belong to one
    // thread and the rest to the other, and this thread reads them after finish has waited for
    // both.
    int samples = 0;
    int hung = 0;
    std::vector<LRESULT> positions;
    bool keysPosted = false;
    bool answeredLength = false;
    // One thread asks only what Windows asks of a window to call it hung; another sends.
    Beside watcher([&](const std::atomic<bool>& done) {
        const HWND main = editor.mainWindow();
        // The 20 seconds are a limit in case the flag is never set. The unsigned difference stays
        // right even when the tick count wraps around.
        const DWORD began = ::GetTickCount();
        while (!done && ::GetTickCount() - began < 20000) {
            ::Sleep(200);
            ++samples;
            // This asks Windows about the window without sending it anything, so the question
            // itself cannot make the editor look alive.
            if (::IsHungAppWindow(main)) ++hung;
        }
    });
    Beside sender([&](const std::atomic<bool>& done) {
        const DWORD began = ::GetTickCount();
        while (!done && ::GetTickCount() - began < 20000) {
            ::Sleep(200);
            LRESULT position = 0;
            // Positions are collected only while the bar is visible, so the first one shows how
            // early it appeared and the last one how far it got.
            if (::IsWindowVisible(bar) && sendWithin(bar, PBM_GETPOS, 0, 0, &position)) positions.push_back(position);
            // After a second the table is well under way, so the keys arrive in the middle of it
            // and the view already has text. If posting fails, the flag stays false and the next
            // round tries again.
            if (!keysPosted && ::GetTickCount() - began > 1000) {
                // Space on the focused Create would press it again, were anything dispatched.
                keysPosted = ::PostMessageW(button, WM_KEYDOWN, VK_SPACE, 0x00390001) &&
                             ::PostMessageW(button, WM_KEYUP, VK_SPACE, 0xC0390001);
                // A question sent to the view is answered meanwhile, and changes nothing.
                LRESULT length = 0;
                answeredLength = sendWithin(editor.view(0), standin::SCI_GETLENGTH, 0, 0, &length) && length > 0;
            }
        }
    });
    ASSERT_TRUE(watcher.started() && sender.started());
    // On the same thread the click is a direct call, so it returns once the whole table has been
    // written. The difference in ticks is therefore the time the table took.
    const DWORD began = ::GetTickCount();
    ::SendMessageW(button, BM_CLICK, 0, 0);
    const DWORD took = ::GetTickCount() - began;
    const std::string whole = testing_support::joined(testing_support::collectFragments(kRows, kColumns));
    // Compared before settle, so the posted keys have had no chance to act since the click
    // returned. A failure prints the two sizes instead of two very long texts.
    EXPECT_TRUE(editor.text(0) == whole) << "the table is whole before any key is taken: " << editor.text(0).size()
                                         << " bytes, not " << whole.size();
    EXPECT_FALSE(::IsWindow(table)) << "the window closes after the table";
    // Both threads must have ended before the counts and positions below are read.
    watcher.finish();
    sender.finish();

    // In a shorter run the editor could not be called hung in any case, and a count of 0 would
    // prove nothing. At one sample every 200 ms, 5.5 seconds allow about 27, hence the 25 asked
    // for next.
    ASSERT_GT(took, 5500u) << "the table must take longer than Windows waits before it calls a thread hung";
    EXPECT_GE(samples, 25);
    EXPECT_EQ(hung, 0) << "IsHungAppWindow said TRUE in " << hung << " of " << samples << " samples";
    EXPECT_TRUE(keysPosted);
    EXPECT_TRUE(answeredLength) << "a message sent to the view is answered while the table goes in";
    ASSERT_GE(positions.size(), 10u) << "the bar shows while the table goes in";
    // The bar may stand still between two samples but must not go back.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_LT(positions.front(), 300) << "the bar shows early";
    EXPECT_GT(positions.back(), 800) << "and fills";

    // Now the editor's loop runs, and any key still waiting is dispatched. A second table would
    // show in the text and in the number of replacements, which must stay at 2,022.
    settle(editor);
    EXPECT_TRUE(editor.text(0) == whole) << "the keys pressed nothing afterwards either: " << editor.text(0).size()
                                         << " bytes, not " << whole.size();
    EXPECT_EQ(editor.replaceSelTexts(0).size(), quorvel::tableFragmentCount(kRows, kColumns)) << "one table";
}

// Another thread that changes the view while the table goes in stops it there: nothing more
// is sent, nothing lands elsewhere, and the user is told where it stopped.
TEST_F(WindowsLongTableTest, AViewChangedMeanwhileStopsTheTableAndTheUserIsTold) {
    // Four ways to disturb the insertion from outside: another document in the view, a moved
    // caret, added text, and a document that becomes read-only.
    enum class Change { Document, Caret, Text, ReadOnly };
    for (const Change change : {Change::Document, Change::Caret, Change::Text, Change::ReadOnly}) {
        SCOPED_TRACE(static_cast<int>(change));
        editor.setText(0, "");
        editor.send(0, standin::SCI_SETREADONLY, 0);
        editor.clearMessages();
        const HWND view = editor.view(0);
        const auto before = static_cast<LPARAM>(editor.send(0, standin::SCI_GETDOCPOINTER));
        // A view gives up its reference to a document when it is handed another one. The extra
        // reference taken here keeps the first document alive while the Document case swaps it
        // out, and it is released near the end of each pass.
        editor.send(0, standin::SCI_ADDREFDOCUMENT, 0, before);
        const HWND table = openFilled();

        LPARAM other = 0;
        bool changed = false;
        // Ignores the flag on purpose: it makes its one change after 1.5 seconds and ends. At 3 ms
        // or more for each fragment, at most some 500 of the 2,022 have gone out by then, so the
        // change falls inside the table.
        Beside changer([&](const std::atomic<bool>&) {
            ::Sleep(1500);
            switch (change) {
                case Change::Document: {
                    LRESULT created = 0;
                    // A new document starts with one reference that belongs to its creator, and
                    // the view adds its own. The pointer is kept so that the creator's reference
                    // can be released afterwards.
                    changed = sendWithin(view, standin::SCI_CREATEDOCUMENT, 0, 0, &created) && created != 0 &&
                              sendWithin(view, standin::SCI_SETDOCPOINTER, 0, created);
                    other = static_cast<LPARAM>(created);
                    break;
                }
                case Change::Caret:
                    // If the table went on after this, the rest of it would land at the start of
                    // the document, before the text already written.
                    changed = sendWithin(view, standin::SCI_GOTOPOS, 0, 0);
                    break;
                case Change::Text:
                    // Adds one character at the end and leaves the caret where it is, so the
                    // change shows in the text and not in the caret. The pointer can be sent
                    // because both threads share one process.
                    changed = sendWithin(view, standin::SCI_APPENDTEXT, 1, reinterpret_cast<LPARAM>("!"));
                    break;
                case Change::ReadOnly:
                    changed = sendWithin(view, standin::SCI_SETREADONLY, 1, 0);
                    break;
            }
        });
        ASSERT_TRUE(changer.started());
        {
            MessageBoxWatcher watcher(table);
            ::SendMessageW(create(table), BM_CLICK, 0, 0);
            // Waits for the other thread, so that what it stored can be read here, and a change
            // that timed out is reported as such before the message box is judged.
            changer.finish();
            ASSERT_TRUE(changed) << "the other thread's message was answered";
            ASSERT_EQ(watcher.count(), 1);
            const auto sent = editor.replaceSelTexts(0);
            const auto all = testing_support::collectFragments(kRows, kColumns);
            ASSERT_LT(sent.size(), all.size()) << "stopped";
            // What was sent must be the exact beginning of the full table: nothing left out,
            // repeated or sent after the stop.
            EXPECT_EQ(sent, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(sent.size())));
            // The row follows from the number of fragments really sent. A row of 33 cells takes 2
            // + 3 * 33 = 101, so 500 fragments, for example, end in row 5, which runs from 406 to
            // 506.
            const std::wstring where = L"The table was stopped in row " +
                                       std::to_wstring(quorvel::tableRowOfFragment(sent.size(), kRows, kColumns)) +
                                       L" of 20: ";
            EXPECT_EQ(watcher.lastText().substr(0, where.size()), where)
                << std::string(watcher.lastText().begin(), watcher.lastText().end());

            const std::string written = testing_support::joined(sent);
            if (change == Change::Document) {
                // The view still shows the new document here, which must be empty. Then the first
                // one is put back, so that the text read below is the one the table went into, and
                // the new one is released.
                EXPECT_EQ(editor.text(0), "") << "nothing lands in the other document";
                editor.send(0, standin::SCI_SETDOCPOINTER, 0, before);
                editor.send(0, standin::SCI_RELEASEDOCUMENT, 0, other);
            }
            const std::string now = editor.text(0);
            switch (change) {
                case Change::Document:
                case Change::ReadOnly:
                    EXPECT_EQ(now, written);
                    break;
                case Change::Caret:
                    EXPECT_EQ(now, written) << "the caret moved, no text added";
                    // The caret is still where the other thread put it: stopping does not move it
                    // back.
                    EXPECT_EQ(editor.caret(0), 0);
                    break;
                case Change::Text:
                    EXPECT_EQ(now, written + "!") << "what the other sender did stays";
                    break;
            }
        }
        // Gives back the reference taken at the start of the pass; the view keeps its own, so the
        // document stays in use.
        editor.send(0, standin::SCI_RELEASEDOCUMENT, 0, before);
        // A stopped table leaves the window open for another try, so the test destroys it itself
        // before the next pass opens a new one.
        ASSERT_TRUE(::IsWindow(table)) << "the window stays, with the counts";
        EXPECT_EQ(text(rows(table)), std::to_wstring(kRows));
        EXPECT_EQ(text(columns(table)), std::to_wstring(kColumns));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(table, frmtable::progressBar))) << "the bar goes with the table";
        ::DestroyWindow(table);
        settle(editor);
    }
}

}  // namespace

#include <shlwapi.h>

namespace {

TEST(WindowsStyle, CommonControlsSixAsInTheEditor) {
    // Looks up the library already loaded in this process and loads nothing, so the answer is
    // about the version the windows really use.
    const HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    const auto getVersion =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(::GetProcAddress(comctl, "DllGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO info{};
    // The size has to be filled in before the call, because the function uses it to tell which
    // structure it was given.
    info.cbSize = sizeof info;
    ASSERT_EQ(getVersion(&info), S_OK);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(comctl, path, MAX_PATH);
    std::printf("comctl32 %lu.%lu from %ls\n", info.dwMajorVersion, info.dwMinorVersion, path);
    // Windows reports 6; Wine's version 6 assembly still says 5.81, so its place tells.
    const std::wstring where = path;
    // This is part of the library's folder name in the side-by-side store: assembly name, key
    // token and the start of the version. The processor type before it and the rest of the version
    // after it are left out, so different builds match.
    const bool sideBySideSix = where.find(L"common-controls_6595b64144ccf1df_6.0.") != std::wstring::npos;
    EXPECT_TRUE(info.dwMajorVersion == 6 || sideBySideSix) << "the manifest must bring common controls 6";
}

}  // namespace
