// The whole plugin, loaded from plugins\Quorvel\Quorvel.dll by the stand-in editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/frmtable.h"
#include "controls.h"
#include "host/func_items.h"
#include "host/host.h"
#include "notification.h"
#include "plugin_fixture.h"
#include "screenshot.h"

namespace {

using testing_support::settle;
using PluginTest = PluginFixture;

// Straight to the library, for what the editor never does in its own order.
struct RawPlugin {
    // A failed load leaves module null; a test has to check it before calling get or notify.
    RawPlugin()
        : module(::LoadLibraryW((standin::PluginHost::programDir() + L"\\plugins\\Quorvel\\Quorvel.dll").c_str())) {}
    // The library is released when the test's scope ends, so pointers obtained from it, such as
    // the name, must not be used after that.
    ~RawPlugin() {
        if (module != nullptr) ::FreeLibrary(module);
    }
    // A copy would free the same module handle a second time.
    RawPlugin(const RawPlugin&) = delete;
    RawPlugin& operator=(const RawPlugin&) = delete;
    // F must match the export's real signature, as nothing here can check it. A name the library
    // does not export gives a null pointer, which notify would then call. The step through void*
    // keeps compilers from warning about a cast between unrelated function types.
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    }
    void notify(unsigned code) const {
        standin::Notification notification(nullptr, code);
        get<void (*)(quorvel::SCNotification*)>("beNotified")(notification.get());
    }
    HMODULE module;
};

// Reads the id at index * size + cmdID. The bytes are copied out rather than read through a cast
// pointer, so the record's alignment does not matter.
std::int32_t idInArray(void* array, int index) {
    std::int32_t id = 0;
    std::memcpy(&id,
                static_cast<unsigned char*>(array) + index * quorvel::kNativeLayout.size + quorvel::kNativeLayout.cmdID,
                4);
    return id;
}

TEST_F(PluginTest, MenuShowsTheCommandsInOrder) {
    ASSERT_TRUE(load());
    EXPECT_EQ(host->pluginName(), L"Quorvel");
    EXPECT_EQ(host->commandCount(), 2);
    EXPECT_EQ(host->menuItems(), (std::vector<std::wstring>{L"Create Table", L"About"}));
    const auto* record = static_cast<const unsigned char*>(host->commandArray());
    for (int i = 0; i < 2; ++i) {
        const unsigned char* r = record + i * quorvel::kNativeLayout.size;
        // Both are 64 bits wide and start at zero, while only sizeof(void*) bytes are copied in.
        // In a 32-bit build the upper half therefore stays zero and the comparisons hold for
        // either width.
        std::uint64_t shortcut = 0, function = 0;
        // Starts at -1 so that the 0 expected below has to come from the record.
        std::int32_t check = -1;
        std::memcpy(&shortcut, r + quorvel::kNativeLayout.pShKey, sizeof(void*));
        std::memcpy(&function, r + quorvel::kNativeLayout.pFunc, sizeof(void*));
        std::memcpy(&check, r + quorvel::kNativeLayout.init2Check, 4);
        EXPECT_EQ(shortcut, 0u) << "no shortcut";
        EXPECT_NE(function, 0u);
        EXPECT_EQ(check, 0);
    }
}

TEST_F(PluginTest, CreateTableFromTheMenuWritesIntoTheCurrentView) {
    ASSERT_TRUE(load());
    // Choosing the command twice must not reuse the first window. The second is the one filled in
    // and closed below, and the first must still be open at the end.
    host->chooseCommand(0);
    host->chooseCommand(0);
    settle(*host);
    ASSERT_EQ(host->modelessDialogs().size(), 2u) << "two independent table windows";
    const HWND table = lastDialog();
    ASSERT_TRUE(standin::enterCounts(table, L"3", L"4"));
    // The view changes after the table window was opened, so the text has to go to the view that
    // is current when Create is clicked, not the one current at opening.
    host->setCurrentView(1);
    ASSERT_TRUE(standin::click(table, L"Create"));
    settle(*host);
    EXPECT_FALSE(::IsWindow(table));
    // One message per fragment: two for the table, two for each row and three for each cell. For 3
    // rows and 4 columns that is 2 + 3 * (2 + 12) = 44.
    EXPECT_EQ(host->replaceSelTexts(1).size(), 2u + 3u * (2u + 3u * 4u));
    // Looking for the last cell together with the closing tags shows that the fragments arrived in
    // order and that the table was finished.
    EXPECT_NE(host->text(1).find("<td>Row 3, Cell 4</td>\n\t</tr>\n\t</table>"), std::string::npos);
    EXPECT_EQ(host->modelessDialogs().size(), 1u);
}

TEST_F(PluginTest, AboutOpensAndCloses) {
    ASSERT_TRUE(load());
    host->chooseCommand(1);
    settle(*host);
    // The handle is kept from here because the host's list no longer has the window once it is
    // closed, and IsWindow needs it.
    const HWND about = lastDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(standin::windowText(about), L"About");
    ASSERT_TRUE(standin::click(about, L"Close"));
    settle(*host);
    EXPECT_FALSE(::IsWindow(about));
}

// The plugin's own copy of the identifiers cannot be seen through the six exports: nothing
// the plugin does depends on it. Lifecycle.FromLoadToShutdown, which links the exports in,
// follows that copy through every toolbar notification. Here, the editor's side of it.
TEST_F(PluginTest, ArrayKeepsTheEditorsIdentifiersAndCommandsRunByThem) {
    ASSERT_TRUE(load());
    // The stand-in wrote 22000 and 22001 and dispatches its menu by them.
    EXPECT_EQ(idInArray(host->commandArray(), 0), 22000);
    EXPECT_EQ(idInArray(host->commandArray(), 1), 22001);
    // Index 1 is turned by the host into the second id, so one new dialog shows that the id still
    // leads to a command after registration.
    host->chooseCommand(1);
    settle(*host);
    EXPECT_EQ(host->modelessDialogs().size(), 1u);
}

TEST_F(PluginTest, NoWindowOutlivesTheLibrary) {
    // With the shutdown notification, and without one (the library goes all the same).
    for (const bool notified : {true, false}) {
        SCOPED_TRACE(notified ? "shutdown, then unload" : "unload alone");
        ASSERT_TRUE(load());
        host->chooseCommand(0);
        host->chooseCommand(1);
        settle(*host);
        // A copy of the list, since the host's own must be empty after the unload while the
        // handles are still needed for IsWindow.
        const std::vector<HWND> windows = host->modelessDialogs();
        ASSERT_EQ(windows.size(), 2u);
        // With counts typed in, the table window has something it could insert, which gives the
        // check for no Scintilla messages its meaning. The ini file is deleted next so that its
        // presence afterwards speaks for this pass alone and not for the one before.
        ASSERT_TRUE(standin::enterCounts(windows[0], L"2", L"2"));
        ::DeleteFileW(iniPath().c_str());
        if (notified) {
            host->shutdownAndUnload();
        } else {
            host->unload();
        }
        settle(*host);
        for (HWND w : windows) EXPECT_FALSE(::IsWindow(w));
        EXPECT_TRUE(host->modelessDialogs().empty());
        // Both views are summed, so a write to either one would show.
        EXPECT_EQ(host->scintillaMessageCount(0) + host->scintillaMessageCount(1), 0u) << "nothing written";
        EXPECT_EQ(testing_support::exists(iniPath()), notified) << "only shutdown writes the setting";
    }
}

TEST_F(PluginTest, ClosingTheEditorRunsShutdownThenUnloads) {
    ASSERT_TRUE(load());
    host->chooseCommand(1);
    settle(*host);
    // Taken while the window is open; after the close the handle is the only way left to ask about
    // it.
    const HWND about = lastDialog();
    ::SendMessageW(host->mainWindow(), WM_CLOSE, 0, 0);
    settle(*host);
    EXPECT_FALSE(::IsWindow(about));
    // The test never calls unload itself: the main window's close has to lead to it.
    EXPECT_FALSE(host->loaded());
    EXPECT_TRUE(testing_support::exists(iniPath()));
}

TEST_F(PluginTest, RepeatedLoadAndUnloadInOneProcess) {
    // Each round leaves its table window open on purpose, so shutdown has to close it every time.
    // A window left over from any round would show in the list checked after the loop.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(load());
        host->chooseCommand(0);
        settle(*host, 0);
        host->shutdownAndUnload();
    }
    EXPECT_TRUE(host->modelessDialogs().empty());
}

// Calls the exports in an order the editor does not use: both notifications come before setInfo,
// so there are no commands, no name and no settings path to work with. The array is asked for
// again afterwards to show that neither notification registered anything.
TEST(PluginExports, BeforeSetInfo) {
    RawPlugin plugin;
    ASSERT_NE(plugin.module, nullptr);
    int count = -1;
    EXPECT_EQ(plugin.get<void* (*)(int*)>("getFuncsArray")(&count), nullptr);
    EXPECT_EQ(count, 0);
    plugin.notify(1002);  // toolbar notification with nothing registered
    plugin.notify(1009);  // shutdown with no name and no settings path
    EXPECT_EQ(plugin.get<void* (*)(int*)>("getFuncsArray")(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(plugin.get<BOOL (*)()>("isUnicode")(), TRUE);
}

// The name is allocated on the first call and kept until shutdown. After 1009 the first pointer
// must not be read, and the two addresses are not compared, because a new allocation may land
// where the old one was. Only the text can be checked.
TEST(PluginExports, NameBufferLifecycle) {
    RawPlugin plugin;
    const auto getName = plugin.get<const wchar_t* (*)()>("getName");
    const wchar_t* first = getName();
    EXPECT_EQ(first, getName()) << "one buffer";
    EXPECT_STREQ(first, L"Quorvel");
    plugin.notify(1009);
    const wchar_t* after = getName();
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, L"Quorvel") << "a fresh copy after shutdown, never the released one";
}

TEST_F(PluginTest, UnknownNotificationsAndMessagesChangeNothing) {
    ASSERT_TRUE(load());
    // The id as the editor wrote it at load time, to be compared after all the messages.
    const std::int32_t before0 = idInArray(host->commandArray(), 0);
    for (unsigned code = 0; code <= 2000; ++code) {
        if (code != 1002 && code != 1009) host->notify(code);
    }
    // The library is already loaded, so its handle is looked up by name; GetModuleHandleW adds no
    // reference, and there is nothing to free afterwards.
    const auto messageProc = reinterpret_cast<LRESULT (*)(UINT, WPARAM, LPARAM)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"Quorvel.dll"), "messageProc")));
    ASSERT_NE(messageProc, nullptr);
    // messageProc answers 1 whatever the message and arguments, here a WM_USER message and one of
    // all zeros.
    EXPECT_EQ(messageProc(WM_USER, 1, 2), 1);
    EXPECT_EQ(messageProc(0, 0, 0), 1);
    // Repeated toolbar notifications make the plugin read the ids again, but they must leave the
    // editor's array as it is.
    for (int i = 0; i < 5; ++i) host->notify(1002);
    EXPECT_EQ(idInArray(host->commandArray(), 0), before0);
    EXPECT_EQ(host->commandCount(), 2);
    EXPECT_TRUE(host->modelessDialogs().empty());
    EXPECT_FALSE(testing_support::exists(iniPath())) << "only shutdown writes";
}

// The three failures happen at different stages: a missing export, an empty command list and a
// file that is not there. Each must leave the host with no library and no menu items, which is why
// the same host can load the real plugin at the end.
TEST_F(PluginTest, RefusesALibraryWithoutAnExportOrWithoutCommands) {
    const std::wstring plugins = standin::PluginHost::programDir() + L"\\plugins";
    EXPECT_FALSE(host->load(plugins, L"BadExports"));
    EXPECT_NE(host->loadError().find(L"no beNotified"), std::wstring::npos);
    EXPECT_FALSE(host->load(plugins, L"NoCommands"));
    EXPECT_NE(host->loadError().find(L"answers no commands"), std::wstring::npos);
    EXPECT_FALSE(host->load(plugins, L"Missing"));
    EXPECT_NE(host->loadError().find(L"Cannot load"), std::wstring::npos);
    EXPECT_FALSE(host->loaded());
    EXPECT_TRUE(host->menuItems().empty());
    EXPECT_TRUE(load()) << "and the real one still loads";
}

TEST(PluginPackage, VersionResource) {
    const std::wstring dll = standin::PluginHost::programDir() + L"\\plugins\\Quorvel\\Quorvel.dll";
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(dll.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // FILEVERSION is project()'s version and a last part of 0.
    EXPECT_EQ(fixed->dwFileVersionMS, (QUORVEL_VERSION_MAJOR << 16u) | QUORVEL_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(QUORVEL_VERSION_PATCH) << 16u);
    wchar_t* product = nullptr;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                                 reinterpret_cast<void**>(&product), &length));
    EXPECT_STREQ(product, L"Quorvel");
}

// The user switches the editor between light and dark while windows of ours are open.
class PluginDarkModeTest : public PluginFixture {
protected:
    // Returns the newest dialog, or null if none is open. The tests pass x = 40 for the first
    // window and 400 for the second: the dark share is read from the screen, so a window lying
    // over another would be counted in its place.
    HWND open(int command, int x) {
        host->chooseCommand(command);
        settle(*host);
        const HWND window = lastDialog();
        // Apart, so that what the screen shows of each is its own.
        if (window != nullptr) ::SetWindowPos(window, nullptr, x, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        settle(*host);
        return window;
    }
    // Settles after the switch so that the repainting is done before a test measures the screen.
    void switchTo(bool dark) {
        host->switchDarkMode(dark);
        settle(*host);
    }
    // Reads a control of the dialog by its id, which is how the tests see the typed counts.
    std::wstring text(HWND table, int id) const { return standin::windowText(::GetDlgItem(table, id)); }
};

// The two limits lie far apart, so no share can pass as both light and dark: 0.4, for instance,
// fails either check.
constexpr double kLightAtMost = 0.2;  // dark pixels in a light window: its text and borders
constexpr double kDarkAtLeast = 0.6;  // in a dark one: all but the buttons and light text

TEST_F(PluginDarkModeTest, OpenWindowsFollowBothWaysAndKeepTheCounts) {
    ASSERT_TRUE(load());
    const HWND table = open(0, 40);
    const HWND about = open(1, 400);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(standin::enterCounts(table, L"7", L"8"));
    for (const HWND w : {table, about}) {
        // A failed screen reading gives a negative share, which would slip under the light limit
        // below; this check catches it first.
        EXPECT_GE(standin::darkShare(w), 0.0) << "the screen can be read";
        EXPECT_LE(standin::darkShare(w), kLightAtMost) << "light to begin with";
    }

    // Opening a window may ask for a theme too. Taking the count here leaves those requests out,
    // so the switch's own are found at asked and asked + 1, in the order in which the windows were
    // opened.
    const std::size_t asked = host->darkModeRequests().size();
    switchTo(true);
    for (const HWND w : {table, about}) EXPECT_GE(standin::darkShare(w), kDarkAtLeast) << "dark after the switch";
    // An assertion rather than an expectation, because the next lines index into the list and
    // would run past its end if a request were missing.
    ASSERT_EQ(host->darkModeRequests().size(), asked + 2) << "once for each open window";
    EXPECT_EQ(host->darkModeRequests()[asked].window, table);
    EXPECT_EQ(host->darkModeRequests()[asked].flags, 0xCu) << "the flag for a change";
    EXPECT_EQ(host->darkModeRequests()[asked + 1].window, about);
    EXPECT_EQ(text(table, quorvel::frmtable::comboBox1), L"7") << "the typed counts stay";
    EXPECT_EQ(text(table, quorvel::frmtable::comboBox2), L"8");

    switchTo(false);
    for (const HWND w : {table, about}) EXPECT_LE(standin::darkShare(w), kLightAtMost) << "light again";
    EXPECT_EQ(text(table, quorvel::frmtable::comboBox1), L"7");
    EXPECT_EQ(text(table, quorvel::frmtable::comboBox2), L"8");
    // The same handles are still windows after two switches, so neither dialog was destroyed and
    // built anew, which would also have lost the typed counts.
    EXPECT_TRUE(::IsWindow(table) && ::IsWindow(about)) << "themed in place, not made again";
}

// The progress bar, which the editor does not theme, follows the switch too: its track dark
// in a dark editor, light again after. Shown here by hand, as a long table shows it.
TEST_F(PluginDarkModeTest, TheProgressBarFollowsBothWays) {
    ASSERT_TRUE(load());
    const HWND table = open(0, 40);
    ASSERT_NE(table, nullptr);
    const HWND bar = ::GetDlgItem(table, quorvel::frmtable::progressBar);
    ASSERT_NE(bar, nullptr);
    ::SendMessageW(bar, PBM_SETPOS, 100, 0);  // a tenth filled: the rest is the track
    ::ShowWindow(bar, SW_SHOWNA);
    settle(*host);
    EXPECT_LE(standin::darkShare(bar), kLightAtMost) << "light to begin with";
    switchTo(true);
    EXPECT_GE(standin::darkShare(bar), kDarkAtLeast) << "dark after the switch";
    switchTo(false);
    EXPECT_LE(standin::darkShare(bar), kLightAtMost) << "light again";
    const HWND dark = (switchTo(true), open(0, 400));
    ASSERT_NE(dark, nullptr);
    const HWND darkBar = ::GetDlgItem(dark, quorvel::frmtable::progressBar);
    ::SendMessageW(darkBar, PBM_SETPOS, 100, 0);
    ::ShowWindow(darkBar, SW_SHOWNA);
    settle(*host);
    EXPECT_GE(standin::darkShare(darkBar), kDarkAtLeast) << "dark in a window opened dark";
}

TEST_F(PluginDarkModeTest, AWindowOpenedAfterTheSwitchMatchesOneOpenDuringIt) {
    ASSERT_TRUE(load());
    // This window starts out light and is themed by the switch, while the second is created when
    // the editor is already dark. Both are empty table windows, so their shares should agree to
    // within 0.02.
    const HWND during = open(0, 40);
    switchTo(true);
    const HWND after = open(0, 400);
    ASSERT_NE(after, nullptr);
    const double a = standin::darkShare(during);
    const double b = standin::darkShare(after);
    EXPECT_GE(a, kDarkAtLeast);
    EXPECT_NEAR(a, b, 0.02) << "the same theme, however the window came to it";
}

TEST_F(PluginDarkModeTest, WithNoWindowOpenTheSwitchDoesNothing) {
    ASSERT_TRUE(load());
    // Earlier messages are cleared so that the sums at the end cover the two switches only.
    host->clearMessages();
    const std::size_t asked = host->darkModeRequests().size();
    switchTo(true);
    switchTo(false);
    EXPECT_EQ(host->darkModeRequests().size(), asked);
    EXPECT_TRUE(host->modelessDialogs().empty());
    EXPECT_EQ(host->scintillaMessageCount(0) + host->scintillaMessageCount(1), 0u);
}

}  // namespace
