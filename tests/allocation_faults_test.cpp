// The whole life of the plugin in the stand-in editor, with each allocation the plugin
// makes failed in turn (a test build of the DLL whose allocation functions count and fail).
// Each step either does its job or does nothing visible; the editor never notices.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"
#include "host/host.h"
#include "plugin_fixture.h"
#include "table_fragments.h"
#include "wine_support.h"

namespace {

using testing_support::readBytes;
using testing_support::settle;
using testing_support::writeBytes;

// Each allocation point costs a full load and unload of the plugin, so the bound also limits how
// long a runaway sweep takes.
constexpr std::int64_t kMaxPoints = 2000;  // a sweep that meets more has lost its way
// Content written before each run, with a section of its own, so a file that was truncated or half
// rewritten differs from it.
constexpr char kOldIni[] = "[SomeSection]\r\nSomeKey=7\r\n";

// Carries the wanted caption in and the matches out through the single LPARAM of the enumeration
// callback.
struct Search {
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK collectTitled(HWND hwnd, LPARAM param) {
    auto& s = *reinterpret_cast<Search*>(param);
    // #32770 is the window class Windows gives to dialogs. Testing it along with the caption
    // leaves out other windows that happen to have the same title.
    if (standin::className(hwnd) == L"#32770" && standin::windowText(hwnd) == s.title) s.found.push_back(hwnd);
    // TRUE continues the enumeration, so duplicates are collected as well and the tests can insist
    // on exactly one window.
    return TRUE;
}

// Top-level dialogs of this thread with the given caption: the plugin's windows.
std::vector<HWND> windowsTitled(const std::wstring& title) {
    // The structure lives on the stack, which is enough because EnumThreadWindows finishes all its
    // callbacks before it returns.
    Search search{title, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), collectTitled, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

using Children = std::vector<std::pair<std::wstring, std::wstring>>;

// Compares class and text of each child in z-order, so a missing, extra or reordered control
// fails. Both combo boxes must also hold 50 entries, because a list that was only partly filled
// would look complete from the outside.
bool tableWindowComplete(HWND table) {
    const Children expected = {{L"Button", L"Create"}, {L"msctls_progress32", L""}, {L"Static", L"Row"},
                               {L"ComboBox", L""},     {L"Static", L"Column"},      {L"ComboBox", L""}};
    if (standin::childrenInZOrder(table) != expected) return false;
    for (HWND combo : standin::childrenOfClass(table, L"ComboBox")) {
        if (::SendMessageW(combo, CB_GETCOUNT, 0, 0) != 50) return false;
    }
    return true;
}

// The texts must match exactly, including the two spaces at the end of the first one.
bool aboutWindowComplete(HWND about) {
    return standin::childrenInZOrder(about) == Children{{L"Static", L"This is a simple Table Function.  "},
                                                        {L"Button", L"Close"},
                                                        {L"Static", L"Version 1.0"}};
}

// Gives each test a loader, a way to open windows and the sweep loop. The failure hooks live in
// the plugin DLL and are looked up by name, so only the plugin's allocations are made to fail, not
// those of the test or the editor.
class AllocationFaults : public PluginFixture {
protected:
    using Fail = void (*)(std::int64_t);
    using Failed = int (*)();
    using ReportLive = void (*)(std::int64_t*);

    // Runs `armed` with the k-th allocation of the plugin from now failing.
    class Arm {
    public:
        Arm(Fail fail, Failed failed, std::int64_t k) : fail_(fail), failed_(failed), k_(k) {}
        template <class F>
        void operator()(F&& armed) {
            // Only what happens inside armed() is exposed to the failure; steps before and after
            // it run normally.
            fail_(k_);
            armed();
            // Accumulates, so a step may arm more than one section, and the state is read before
            // the next line disarms the hook.
            met_ = met_ || failed_() != 0;
            fail_(0);
        }
        bool met() const noexcept { return met_; }

    private:
        Fail fail_;
        Failed failed_;
        std::int64_t k_;
        bool met_ = false;
    };

    std::wstring pluginsDir() const { return standin::PluginHost::programDir() + L"\\plugins"; }

    bool load() {
        const bool ok = host->load(pluginsDir(), L"QuorvelFaults");
        // Lets messages posted during loading run now, inside the armed section when load() is
        // what is being swept.
        settle(*host);
        return ok;
    }

    // Opens a window by the menu command and returns it (null if none opened).
    HWND choose(int command) {
        // Success is judged by the number of modeless dialogs. If the command opens nothing, the
        // older windows are not mistaken for its result.
        const std::size_t before = host->modelessDialogs().size();
        host->chooseCommand(command);
        settle(*host);
        return host->modelessDialogs().size() > before ? host->modelessDialogs().back() : nullptr;
    }

    // k = 1, 2, ... until a run meets no failure. Each run loads the fault build afresh,
    // runs `step` (which arms the part it sweeps and names what happened), then shuts
    // down and unloads; the plugin's allocations must all be given back by then.
    template <class Step>
    void sweep(const char* what, Step step) {
        // Tallies how many runs ended in each described way, for the summary printed at the end.
        std::map<std::string, int> outcomes;
        std::vector<std::string> iniContents;
        testing_support::makeDirectories(configDir);
        for (std::int64_t k = 1; k <= kMaxPoints; ++k) {
            SCOPED_TRACE(testing::Message() << what << ", allocation " << k << " failing");
            // Restored for each k, because the previous run may have saved a setting.
            writeBytes(iniPath(), kOldIni);
            const std::wstring path = pluginsDir() + L"\\QuorvelFaults\\QuorvelFaults.dll";
            // The sweep takes its own reference before the host loads the same DLL. The hooks can
            // then be armed before loading starts, and they remain callable after the host has let
            // go of the plugin.
            const HMODULE library = ::LoadLibraryW(path.c_str());
            ASSERT_NE(library, nullptr) << "the fault build of the plugin is missing";
            const auto fail =
                reinterpret_cast<Fail>(reinterpret_cast<void*>(::GetProcAddress(library, "quorvelFailAllocation")));
            const auto failed =
                reinterpret_cast<Failed>(reinterpret_cast<void*>(::GetProcAddress(library, "quorvelAllocationFailed")));
            const auto report = reinterpret_cast<ReportLive>(
                reinterpret_cast<void*>(::GetProcAddress(library, "quorvelReportLiveAtExit")));
            ASSERT_TRUE(fail != nullptr && failed != nullptr && report != nullptr) << "not the fault build";
            // -1 is not a possible count, so the check for 0 also fails if the library never
            // reports, for instance because it was not really unloaded.
            std::int64_t liveAtUnload = -1;
            // Hands over the address of a local variable, which therefore has to stay in scope
            // until the library is gone.
            report(&liveAtUnload);

            Arm arm(fail, failed, k);
            std::string outcome = step(arm);
            // Skipped if the plugin was refused or if the step did the shutdown itself, so the
            // notification is not sent twice.
            if (host->loaded()) host->shutdownAndUnload();
            // Pending messages are handled before looking for leftover windows, and while the
            // plugin's code is still mapped.
            settle(*host);
            EXPECT_TRUE(windowsTitled(L"Table").empty() && windowsTitled(L"About").empty())
                << "a window outlived the plugin";
            ::FreeLibrary(library);
            // Read only after the sweep's own reference is released, the last one, so that blocks
            // freed during unloading are not counted as lost.
            EXPECT_EQ(liveAtUnload, 0) << "blocks the plugin never gave back";
            EXPECT_TRUE(::IsWindow(host->mainWindow())) << "the editor runs on";

            const std::string ini = readBytes(iniPath());
            iniContents.push_back(ini);
            // This only tells the two cases apart for the tally. Whether a changed file is whole
            // is decided in the last run, when the proper new content is known.
            outcome += ini == kOldIni ? "; the settings file untouched" : "; the setting saved";
            ++outcomes[outcome];
            // A fatal failure inside a step returns only from the step, so the loop has to check
            // for it here.
            if (HasFatalFailure()) return;
            // With 10 allocation points, runs 1 to 10 each meet the failure and run 11 does not,
            // which ends the sweep.
            if (!arm.met()) {
                // The last run met no failure: its file is the new content; every other run left the old or the new.
                for (const std::string& content : iniContents)
                    EXPECT_TRUE(content == kOldIni || content == ini) << content;
                std::printf("[ sweep    ] %s: %lld allocation points, %lld runs\n", what, static_cast<long long>(k - 1),
                            static_cast<long long>(k));
                for (const auto& [text, n] : outcomes) std::printf("[ sweep    ]   %3d x %s\n", n, text.c_str());
                return;
            }
        }
        // Reached only if each run up to the limit met a failure, which means that the allocation
        // count never settled.
        ADD_FAILURE() << what << ": more than " << kMaxPoints << " allocations";
    }
};

TEST_F(AllocationFaults, StartUp) {
    sweep("start-up (getName, setInfo, getFuncsArray)", [&](Arm& arm) -> std::string {
        bool loaded = false;
        // Covers everything in load(), including the two notifications it sends at the end. The
        // DLL itself is already mapped by the sweep, so its own initialization lies outside.
        arm([&] { loaded = load(); });
        // Running out of memory may show in one way only: the plugin offers no commands and the
        // host refuses it with the message searched for here.
        if (!loaded) {
            EXPECT_TRUE(arm.met());
            EXPECT_NE(host->loadError().find(L"no commands"), std::wstring::npos);
            EXPECT_TRUE(host->menuItems().empty()) << "no half menu";
            return "refused with no commands, the editor says so";
        }
        EXPECT_EQ(host->pluginName(), L"Quorvel");
        EXPECT_EQ(host->menuItems(), (std::vector<std::wstring>{L"Create Table", L"About"}));
        // Loading alone is not enough, as a table with a damaged command would still show a menu.
        // The rest runs without failures and creates a 1 x 1 table.
        const HWND table = choose(0);
        EXPECT_NE(table, nullptr);
        if (table == nullptr) return "loaded, but the window does not open";
        EXPECT_TRUE(standin::enterCounts(table, L"1", L"1"));
        // Forgets the messages recorded so far, so that only the text inserted by the click is
        // compared.
        host->clearMessages();
        standin::click(table, L"Create");
        settle(*host);
        EXPECT_EQ(host->replaceSelTexts(0), testing_support::collectFragments(1, 1));
        return "loaded with both commands, which work";
    });
}

TEST_F(AllocationFaults, ToolbarNotification) {
    sweep("NPPN_TBMODIFICATION", [&](Arm& arm) -> std::string {
        // Loading sends this notification once already; only the second one below is sent under
        // failure.
        EXPECT_TRUE(load());
        arm([&] { host->notify(quorvel::NPPN_TBMODIFICATION); });
        EXPECT_EQ(host->commandCount(), 2);
        return "nothing changes";
    });
}

TEST_F(AllocationFaults, TableAndAboutWindowsOpen) {
    struct Case {
        const char* what;
        int command;
        const wchar_t* title;
        // The check for completeness differs by window, so each case brings its own function.
        bool (*complete)(HWND);
    };
    for (const Case c : {Case{"Create Table: the window", 0, L"Table", tableWindowComplete},
                         Case{"About", 1, L"About", aboutWindowComplete}}) {
        sweep(c.what, [&](Arm& arm) -> std::string {
            EXPECT_TRUE(load());
            HWND window = nullptr;
            // choose() also runs the message loop, so work the window postpones until after its
            // creation is swept too.
            arm([&] { window = choose(c.command); });
            const auto open = windowsTitled(c.title);
            if (window == nullptr) {
                EXPECT_TRUE(arm.met());
                // Searching by caption finds windows that the host was never told about, such as
                // one left behind when filling it failed.
                EXPECT_TRUE(open.empty()) << "no window without its controls";
                return "the window does not open; nothing else changes";
            }
            // Exactly one window with this caption, and it is the one the host knows.
            EXPECT_EQ(open, std::vector<HWND>{window});
            EXPECT_TRUE(c.complete(window)) << "every control in place";
            return "the window opens whole";
        });
    }
}

TEST_F(AllocationFaults, CreateWithReadableCounts) {
    // Short texts need no memory of their own; padded ones do.
    struct Case {
        const char* what;
        const wchar_t* rows;
        const wchar_t* columns;
    };
    // Both cases must give the same 2 x 3 table; the padding only makes the texts too long to be
    // stored inside a string object.
    for (const Case c :
         {Case{"Create Table: a click with readable counts", L"2", L"3"},
          Case{"Create Table: a click with readable counts padded with spaces", L"        2 ", L"  3            "}}) {
        sweep(c.what, [&](Arm& arm) -> std::string {
            EXPECT_TRUE(load());
            const HWND table = choose(0);
            if (table == nullptr) return "no window to click";
            EXPECT_TRUE(standin::enterCounts(table, c.rows, c.columns));
            host->clearMessages();
            // Set up before the click, because a message box does not return control until it is
            // dismissed.
            testing_support::MessageBoxWatcher watcher(table);
            arm([&] {
                standin::click(table, L"Create");
                settle(*host);
            });
            // A window that has gone means success, and then the table must be complete and no
            // message shown. Any other result has to be explained by the injected failure.
            if (!::IsWindow(table)) {
                EXPECT_EQ(host->replaceSelTexts(0), testing_support::collectFragments(2, 3)) << "the whole table";
                EXPECT_EQ(watcher.count(), 0);
                return "the table is written whole and the window closes";
            }
            EXPECT_TRUE(arm.met());
            // Not a single message may have reached the first view, so a failure must come before
            // writing starts, not midway through.
            EXPECT_EQ(host->scintillaMessageCount(0), 0u) << "no half-written table";
            // The first combo box holds the rows and the second the columns, as in the control
            // list above. Keeping the texts as typed, padding included, lets the user try again.
            const auto combos = standin::childrenOfClass(table, L"ComboBox");
            EXPECT_EQ(standin::windowText(combos.at(0)), c.rows) << "the counts stay";
            EXPECT_EQ(standin::windowText(combos.at(1)), c.columns);
            EXPECT_EQ(watcher.count(), 1);
            EXPECT_NE(watcher.lastText().find(L"not enough memory"), std::wstring::npos) << "says why";
            return "nothing is written; the window stays with its counts and says there is not enough memory";
        });
    }
}

TEST_F(AllocationFaults, CreateWithUnreadableCounts) {
    sweep("Create Table: a click with unreadable counts", [&](Arm& arm) -> std::string {
        EXPECT_TRUE(load());
        const HWND table = choose(0);
        if (table == nullptr) return "no window to click";
        EXPECT_TRUE(standin::enterCounts(table, L"abc", L"3"));
        host->clearMessages();
        testing_support::MessageBoxWatcher watcher(table);
        arm([&] {
            standin::click(table, L"Create");
            settle(*host);
        });
        // Here the window stays and exactly one message appears whether or not an allocation
        // fails; only the wording may differ.
        EXPECT_TRUE(::IsWindow(table));
        EXPECT_EQ(host->scintillaMessageCount(0), 0u);
        EXPECT_EQ(watcher.count(), 1);
        // The specific message is accepted even in a run that met the failure, since the plugin
        // may recover from it.
        if (watcher.lastText().find(L"is not a number of rows") != std::wstring::npos) {
            return "the window stays and says the count is not a number";
        }
        // The general message is allowed only if an allocation really failed.
        EXPECT_TRUE(arm.met());
        EXPECT_NE(watcher.lastText().find(L"not enough memory"), std::wstring::npos) << watcher.lastText().c_str();
        return "the window stays and says there is not enough memory";
    });
}

TEST_F(AllocationFaults, Shutdown) {
    sweep("shutdown", [&](Arm& arm) -> std::string {
        EXPECT_TRUE(load());
        // Both windows are open before arming, so the shutdown has two of them to close while
        // memory is short.
        EXPECT_NE(choose(0), nullptr);
        EXPECT_NE(choose(1), nullptr);
        // The host drops the plugin here, but the sweep's own reference keeps the hooks mapped, so
        // disarming afterwards still works.
        arm([&] { host->shutdownAndUnload(); });
        EXPECT_TRUE(windowsTitled(L"Table").empty() && windowsTitled(L"About").empty());
        return "every window closes";
    });
}

}  // namespace
