// The exports and Main followed through one plugin lifetime, in the editor's order.
// One test: the state is the process's, as it is the library's in the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/modeless_window.h"
#include "editor.h"
#include "entry/exports.h"
#include "entry/main.h"
#include "host/plugin_base.h"
#include "notification.h"
#include "wine_support.h"

namespace {

using quorvel::kNativeLayout;
using quorvel::Main;
using quorvel::PluginBase;

// Calls the export directly with a null window as the sender, so only the code tells one
// notification from another.
void notify(unsigned code) {
    standin::Notification notification(nullptr, code);
    beNotified(notification.get());
}

// Plays the host's part by storing consecutive ids in the two records. The array comes untyped, so
// each id goes in by byte offset, i * size + cmdID: with first = 22000, record 0 gets 22000 and
// record 1 gets 22001.
void writeIds(void* array, std::int32_t first) {
    for (int i = 0; i < 2; ++i) {
        const std::int32_t id = first + i;
        std::memcpy(static_cast<unsigned char*>(array) + i * kNativeLayout.size + kNativeLayout.cmdID, &id, 4);
    }
}

TEST(Lifecycle, FromLoadToShutdown) {
    // Loaded: nothing registered yet.
    int count = -1;
    // count starts at -1, so the 0 checked next can only have been written by the call.
    EXPECT_EQ(getFuncsArray(&count), nullptr);
    EXPECT_EQ(count, 0);
    notify(1002);
    EXPECT_TRUE(PluginBase::_funcItems.Items().empty());
    EXPECT_EQ(isUnicode(), TRUE);
    const wchar_t* name = getName();
    EXPECT_EQ(name, getName()) << "allocated once";
    EXPECT_STREQ(name, L"Quorvel");

    standin::Editor editor;
    ASSERT_TRUE(editor.ok());
    testing_support::TempDir temp;
    const std::wstring dir = temp.path() + L"\\Config";
    editor.setConfigDir(testing_support::to16(dir));
    ASSERT_EQ(editor.configDirRequests(), 0u);
    setInfo(editor.nppData());
    EXPECT_EQ(editor.configDirRequests(), 1u) << "the directory is asked for once, at start-up";
    EXPECT_TRUE(testing_support::isDirectory(dir)) << "created before the file is read";
    EXPECT_EQ(PluginBase::nppData._nppHandle, editor.mainWindow());
    EXPECT_EQ(Main::iniFilePath, testing_support::to16(dir + L"\\Quorvel.ini"));
    EXPECT_FALSE(Main::someSetting);

    void* const array = getFuncsArray(&count);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(count, 2);
    // Held by reference, so the checks below see each later refresh of the ids without fetching
    // the list again.
    const auto& items = PluginBase::_funcItems.Items();
    EXPECT_EQ(items[0]._itemName, u"Create Table");
    EXPECT_EQ(items[1]._itemName, u"About");
    EXPECT_EQ(items[0]._cmdID, 0);
    EXPECT_EQ(items[1]._cmdID, 1);

    notify(1002);
    EXPECT_EQ(items[0]._cmdID, 0) << "nothing written by the host, indexes stay";
    writeIds(array, 22000);
    notify(1002);
    EXPECT_EQ(items[0]._cmdID, 22000);
    EXPECT_EQ(items[1]._cmdID, 22001);
    // A second pair of ids tells a copy refreshed at every 1002 from one filled only the first
    // time.
    writeIds(array, 23000);
    notify(1002);
    EXPECT_EQ(items[1]._cmdID, 23001) << "every toolbar notification refreshes";

    // 1002 and 1009 are left out because they do have effects: the first copies the ids, the
    // second shuts down. The ids are compared after the loop, where 23000 must still stand.
    for (unsigned code = 0; code <= 2000; ++code) {
        if (code != 1002 && code != 1009) notify(code);
    }
    EXPECT_EQ(messageProc(WM_COMMAND, 1, 2), 1);
    EXPECT_EQ(items[0]._cmdID, 23000);
    EXPECT_EQ(getFuncsArray(&count), array) << "the array does not move after registration";
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 0u);

    // Commands run before the toolbar notification would have, and twice.
    Main::myMenuFunction();
    Main::myMenuFunction();
    Main::myMenuFunctionabout();
    testing_support::settle(editor);
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 3u);

    // Shutdown closes the three windows, writes the ini file and gives up the name buffer, so name
    // must not be read from here on. The new pointer is checked by its text alone, since an
    // allocator may hand out the same address again.
    notify(1009);
    testing_support::settle(editor);
    EXPECT_EQ(quorvel::ModelessWindow::openCount(), 0u) << "shutdown leaves no window behind";
    EXPECT_EQ(testing_support::readBytes(dir + L"\\Quorvel.ini"), "[SomeSection]\r\nSomeKey=0\r\n");
    const wchar_t* fresh = getName();
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh, L"Quorvel");

    notify(1009);  // a second shutdown is harmless
    EXPECT_EQ(testing_support::readBytes(dir + L"\\Quorvel.ini"), "[SomeSection]\r\nSomeKey=0\r\n");
}

}  // namespace
