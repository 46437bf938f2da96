// Faults a user or a machine can cause, typed input through the real window, and a soak.
// Each case ends with the editor working and nothing lost.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "commands/count_reader.h"
#include "commands/frmAbout.h"
#include "commands/frmtable.h"
#include "commands/modeless_window.h"
#include "controls.h"
#include "host/host.h"
#include "host/plugin_base.h"
#include "notification.h"
#include "object_counts.h"
#include "plugin_fixture.h"
#include "plugin_host.h"
#include "window_fixture.h"
#include "wine_support.h"

namespace {

using testing_support::exists;
using testing_support::readBytes;
using testing_support::settle;
using testing_support::writeBytes;

using FaultsTest = PluginFixture;

// The editor still works: the menu is there and a table lands in the view.
void expectWorkingEditor(standin::PluginHost& host) {
    // An ASSERT leaves only this function, so after a failure here the caller still runs its next
    // line.
    ASSERT_EQ(host.commandCount(), 2);
    host.chooseCommand(0);
    settle(host);
    ASSERT_FALSE(host.modelessDialogs().empty());
    const HWND table = host.modelessDialogs().back();
    ASSERT_TRUE(standin::enterCounts(table, L"1", L"1"));
    // Messages from opening the window are dropped first, so that the count below covers the
    // Create click alone.
    host.clearMessages();
    standin::click(table, L"Create");
    settle(host);
    // A table of one row and no columns takes 2 + 2 * 1 = 4 fragments; its single cell brings the
    // other three, and each fragment arrives as one selection replacement in view 0.
    EXPECT_EQ(host.replaceSelTexts(0).size(), 7u);
}

// Each directory goes through a full load, use and unload on the same host, so a case also shows
// that the one before it left nothing behind that stops the next load.
TEST_F(FaultsTest, ConfigurationDirectoryThatCannotServe) {
    const std::wstring root = temp.path();
    writeBytes(root + L"\\file-in-place", "not a directory");
    std::wstring longDir = root + L"\\";
    // Pads with d up to 259 units, the longest text that fits MAX_PATH (260) with its terminating
    // NUL. With a root of 40 units, longDir holds 41 and gets 218 more. The root must stay below
    // 259 units, or the unsigned subtraction wraps.
    longDir += std::wstring(259 - longDir.size(), L'd');
    struct Case {
        const char* what;
        std::wstring dir;
    };
    const Case cases[] = {
        {"empty text", L""},
        {"259 units", longDir},
        {"a file in its place", root + L"\\file-in-place"},
        {"a file as its parent", root + L"\\file-in-place\\Config"},
        {"a missing drive", L"Q:\\npp\\plugins\\Config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds for a case only if being 259 units long and being the padded text go together, so
        // a wrong padding stops the test instead of quietly trying some other length.
        ASSERT_EQ(c.dir.size() == 259, c.dir == longDir);
        host->setConfigDir(testing_support::to16(c.dir));
        ASSERT_TRUE(load());
        expectWorkingEditor(*host);
        host->shutdownAndUnload();
        // The blocking file must keep its bytes in every case, not just in the two that name it.
        EXPECT_EQ(readBytes(root + L"\\file-in-place"), "not a directory") << "nothing lost";
        // The root is the parent of several of these directories, and the ini must not end up
        // there when the directory itself cannot be used.
        EXPECT_FALSE(exists(root + L"\\Quorvel.ini"));
    }
}

// Makes the configuration directory before the test body, so that a test can put its own ini in
// place ahead of load().
class IniFile : public FaultsTest {
protected:
    void SetUp() override {
        FaultsTest::SetUp();
        testing_support::makeDirectories(configDir);
    }
};

TEST_F(IniFile, EmptyFileGetsTheSetting) {
    writeBytes(iniPath(), "");
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    // With no stored value the setting counts as 0, and the write at shutdown adds both the
    // section and the key.
    EXPECT_EQ(readBytes(iniPath()), "[SomeSection]\r\nSomeKey=0\r\n");
}

TEST_F(IniFile, HugeFileKeepsEverythingElse) {
    std::string before = "[Big]\r\n";
    // Stops at the first key that brings the text to 1,048,576 bytes or more, so the section that
    // matters starts past the first mebibyte, with other text before and after it.
    for (int i = 0; before.size() < 1024 * 1024; ++i)
        before += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    before += "[SomeSection]\r\nKeep=me\r\nSomeKey=7\r\n[After]\r\nx=y\r\n";
    writeBytes(iniPath(), before);
    ASSERT_TRUE(load());
    expectWorkingEditor(*host);
    host->shutdownAndUnload();
    std::string expected = before;
    // The 9 is the length of "SomeKey=7". The generated names start with a small "key", so the
    // first match is the real setting, and the replacement has the same length, which leaves every
    // other byte where it was.
    expected.replace(expected.find("SomeKey=7"), 9, "SomeKey=1");
    // Compared as a plain bool, because EXPECT_EQ would print both megabyte texts on a failure.
    EXPECT_TRUE(readBytes(iniPath()) == expected) << "only the one value changes";
}

TEST_F(IniFile, Utf16FileStaysUtf16) {
    const std::wstring content =
        L"\xFEFF[Other]\r\nname=\x03A7\x03C1\x03AE\x03C3\x03C4\x03B7\x03C2\r\n[SomeSection]\r\nSomeKey=3\r\n";
    // A wchar_t is two bytes on Windows, low byte first, so the leading U+FEFF is stored as FF FE.
    // The terminating NUL is not written.
    writeBytes(iniPath(), std::string(reinterpret_cast<const char*>(content.data()), content.size() * 2));
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    const std::string after = readBytes(iniPath());
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
    // Read back through the profile API, which decodes the file. The stored 3 becomes 1, and the
    // default of -1 would show up if the key had been lost.
    EXPECT_EQ(::GetPrivateProfileIntW(L"SomeSection", L"SomeKey", -1, iniPath().c_str()), 1u);
    wchar_t name[64] = {};
    ::GetPrivateProfileStringW(L"Other", L"name", L"", name, 64, iniPath().c_str());
    // The Greek name survives only if the rewrite kept 16-bit text; a pass through a code page
    // without these letters would damage it.
    EXPECT_STREQ(name, L"\x03A7\x03C1\x03AE\x03C3\x03C4\x03B7\x03C2");
}

TEST_F(IniFile, ReadOnlyFileLosesNothing) {
    const std::string before = "[Other]\r\na=b\r\n[SomeSection]\r\nSomeKey=7\r\n";
    writeBytes(iniPath(), before);
    ::SetFileAttributesW(iniPath().c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(load());
    expectWorkingEditor(*host);
    // The setting is written at shutdown, so the read-only attribute has to stay on through this
    // call and is cleared only after it.
    host->shutdownAndUnload();
    ::SetFileAttributesW(iniPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string after = readBytes(iniPath());
    // Either the write was refused or it wrote the normalised value; the rest is kept.
    EXPECT_TRUE(after == before || after == "[Other]\r\na=b\r\n[SomeSection]\r\nSomeKey=1\r\n") << after;
}

// Typed input through the real table window: nothing written, window intact, a message.
using TypedInput = EditorFixture;

// Turns each file directly inside the corpus directory into one text, without going into
// subdirectories. A directory that cannot be listed gives an empty list, which the caller has to
// check for.
std::vector<std::wstring> seedTexts() {
    std::vector<std::wstring> texts;
    WIN32_FIND_DATAW found{};
    const std::wstring dir = QUORVEL_FUZZ_CORPUS;
    HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return texts;
    do {
        // The pattern also matches "." and "..", which are skipped here along with real
        // subdirectories.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::string bytes = readBytes(dir + L"\\" + found.cFileName);
        std::wstring text;
        // A first byte of FF marks 16-bit units, low byte first, starting right after that single
        // byte: FF 63 06 becomes U+0663. Any other file is taken as one unit per byte.
        if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF) {
            // Only whole pairs are used. In FF 33 00 41 the pair 33 00 gives "3" and the odd last
            // byte is dropped.
            for (std::size_t i = 1; i + 1 < bytes.size(); i += 2)
                text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        } else {
            // Without the unsigned step a byte such as E9 would be sign-extended to FFE9 where
            // char is signed.
            for (const char ch : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(ch));
        }
        // An empty file is kept as an empty text, since an empty field is an input too.
        texts.push_back(text);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return texts;
}

TEST_F(TypedInput, EveryUnreadableTextIsRefusedWithAMessage) {
    std::vector<std::wstring> texts = seedTexts();
    const std::wstring corpus = QUORVEL_FUZZ_CORPUS;
    // Without this check a missing corpus would leave just the handwritten texts below, and the
    // test would still pass.
    ASSERT_GE(texts.size(), 20u) << "the fuzz seeds are read from " << std::string(corpus.begin(), corpus.end());
    // Nothing but digits, yet far beyond what an int can hold.
    texts.push_back(std::wstring(10000, L'7'));
    // 10,001 units: a digit among blanks, spoiled only by the letter at the very end, so a reader
    // that stops early would take it for 3.
    texts.push_back(std::wstring(5000, L' ') + L"3" + std::wstring(4999, L' ') + L"x");
    texts.push_back(L"\x0001\x0002\x001F\x007F");
    // U+2400 is the visible symbol for NUL, an ordinary character that does not end the text as a
    // real NUL would.
    texts.push_back(L"3\x2400");
    texts.push_back(L"\xFFFD");
    // Arabic-Indic digit three: a digit in Unicode, but not one of 0 to 9.
    texts.push_back(L"\x0663");
    texts.push_back(L"\x0967\x0968");  // Devanagari digits
    texts.push_back(L"\xFF13\xFF14");  // full-width digits

    const HWND table = quorvel::frmtable::Show();
    settle(editor);
    const HWND rows = ::GetDlgItem(table, quorvel::frmtable::comboBox1);
    const HWND columns = ::GetDlgItem(table, quorvel::frmtable::comboBox2);
    int refused = 0;
    for (const std::wstring& text : texts) {
        // A readable row count goes with an unreadable column count, so nothing may be
        // written. What counts is what the field holds: a NUL ends the text there.
        ::SetWindowTextW(rows, text.c_str());
        const std::wstring held = standin::windowText(rows);
        // Exactly one field is unreadable each time. "3" in the rows goes with "x" in the columns,
        // while "abc" goes with "1", so there the refusal can only come from the rows.
        const bool readable = quorvel::readCount(std::u16string(held.begin(), held.end())).has_value();
        ::SetWindowTextW(columns, readable ? L"x" : L"1");
        // SendMessage comes back only after the click handler is done, message box included, so
        // the watcher has to be in place before the click. A new one each round starts its count
        // from zero.
        testing_support::MessageBoxWatcher watcher(table);
        ::SendMessageW(::GetDlgItem(table, quorvel::frmtable::button1), BM_CLICK, 0, 0);
        settle(editor, 0);
        ASSERT_TRUE(::IsWindow(table)) << "input of " << text.size() << " units";
        EXPECT_EQ(watcher.count(), 1) << "a message every time";
        EXPECT_FALSE(watcher.lastText().empty());
        EXPECT_EQ(standin::windowText(rows), held) << "the text stays as typed";
        ++refused;
    }
    // Checked once for the whole run: a single message sent to either view by any of the inputs
    // would show here.
    EXPECT_EQ(editor.scintillaMessageCount(0) + editor.scintillaMessageCount(1), 0u);
    std::printf("typed inputs refused: %d\n", refused);
}

// Open and close many windows and load the plugin many times: the process's windows,
// its GDI and USER objects where the platform counts them, and its heaps stay flat.
struct Footprint {
    std::size_t windows;    // windows of this thread, children included
    std::size_t heapBytes;  // busy bytes over every heap of the process
    DWORD user, gdi;        // 0 under Wine, which does not count them
};

// The count travels as a pointer inside the LPARAM, and returning TRUE keeps the enumeration
// going.
BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++*reinterpret_cast<std::size_t*>(count);
    return TRUE;
}

// EnumThreadWindows reports top-level windows only, and EnumChildWindows already goes down through
// all levels, so countChild does not recurse.
BOOL CALLBACK countTopLevel(HWND hwnd, LPARAM count) {
    ++*reinterpret_cast<std::size_t*>(count);
    ::EnumChildWindows(hwnd, countChild, count);
    return TRUE;
}

// Windows are counted for the calling thread alone, so both footprints of a pair must be taken on
// the thread that owns the windows.
Footprint footprint() {
    std::size_t windows = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), countTopLevel, reinterpret_cast<LPARAM>(&windows));
    return {windows, testing_support::heapBytes(), ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS),
            ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS)};
}

void report(const char* what, const Footprint& before, const Footprint& after) {
    std::printf("%s: windows %zu -> %zu, heap %zu KB -> %zu KB, USER %lu -> %lu, GDI %lu -> %lu\n", what,
                before.windows, after.windows, before.heapBytes / 1024, after.heapBytes / 1024, before.user, after.user,
                before.gdi, after.gdi);
}

// The two checks against zero come first because a measurement that returned nothing would make
// any comparison look flat. Windows must match exactly, while the heap and the object counts get
// some room.
void expectFlat(const Footprint& before, const Footprint& after, std::size_t allowedHeapGrowth) {
    EXPECT_GT(before.windows, 0u);
    EXPECT_GT(before.heapBytes, 0u);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_LT(after.heapBytes, before.heapBytes + allowedHeapGrowth) << "heap grew";
    if (before.user != 0 || before.gdi != 0) {  // counted on Windows
        EXPECT_LE(after.user, before.user + 4);
        EXPECT_LE(after.gdi, before.gdi + 4);
    }
}

// The counting the soak relies on, held to this program's own imports: what is created and
// kept shows, what is freed goes, and a handle freed twice or never counted changes nothing.
TEST(ObjectCounts, SeeWhatAModuleCreatesAndKeeps) {
    const object_counts::Counting counting(::GetModuleHandleW(nullptr));
    ASSERT_TRUE(counting.ok());
    const HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
    LOGFONTW lf{};
    lf.lfHeight = -12;
    const HFONT font = ::CreateFontIndirectW(&lf);
    const HDC dc = ::GetDC(nullptr);
    ASSERT_TRUE(brush != nullptr && font != nullptr && dc != nullptr);
    object_counts::Held held = object_counts::Counting::held();
    EXPECT_EQ(held.gdi, 2u);
    EXPECT_EQ(held.dcs, 1u);
    ::DeleteObject(brush);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(brush);                          // twice: no longer held either way
    ::DeleteObject(::GetStockObject(WHITE_BRUSH));  // never created here
    held = object_counts::Counting::held();
    EXPECT_EQ(held.gdi, 1u) << "the font is kept";
    EXPECT_EQ(held.dcs, 0u);
    const HMENU menu = ::CreatePopupMenu();
    EXPECT_EQ(object_counts::Counting::held().user, 1u);
    ::DestroyMenu(menu);
    ::DeleteObject(font);
    held = object_counts::Counting::held();
    EXPECT_EQ(held.gdi + held.dcs + held.user, 0u);
}

using SoakTest = PluginFixture;

TEST_F(SoakTest, WindowsAndLoads) {
    ASSERT_TRUE(load());
    // The plugin's own GDI and USER objects, counted through its imports until it unloads.
    auto counting = std::make_unique<object_counts::Counting>(::GetModuleHandleW(L"Quorvel.dll"));
    ASSERT_TRUE(counting->ok()) << "none of the plugin's imports is counted";
    const auto cycle = [this](int i) {
        host->chooseCommand(i % 2 == 0 ? 0 : 1);
        const HWND window = lastDialog();
        if (window == nullptr) return;
        if (i % 4 == 0) {
            standin::enterCounts(window, L"1", L"1");
            standin::click(window, L"Create");
        } else {
            ::SendMessageW(window, WM_CLOSE, 0, 0);
        }
        host->pump();
        if (i % 50 == 49) {  // keep the stand-in's own records and document small
            host->setText(0, "");
            host->clearMessages();
        }
    };
    for (int i = 0; i < 100; ++i) cycle(i);  // warm-up: caches, first allocations
    host->setText(0, "");
    host->clearMessages();
    const Footprint before = footprint();
    const object_counts::Held heldBefore = object_counts::Counting::held();
    for (int i = 0; i < 2000; ++i) cycle(i);
    host->setText(0, "");
    host->clearMessages();
    settle(*host);
    const Footprint after = footprint();
    const object_counts::Held heldAfter = object_counts::Counting::held();
    report("2000 windows (1000 table: 500 by Create, 500 by the frame; 1000 About)", before, after);
    std::printf("held by the plugin: GDI objects %zu -> %zu, window DCs %zu -> %zu, USER objects %zu -> %zu\n",
                heldBefore.gdi, heldAfter.gdi, heldBefore.dcs, heldAfter.dcs, heldBefore.user, heldAfter.user);
    EXPECT_TRUE(host->modelessDialogs().empty());
    expectFlat(before, after, 256 * 1024);  // 128 bytes a window
    // Counted one by one, not by bytes: one font, brush or DC kept per window shows here.
    EXPECT_EQ(heldAfter.gdi, heldBefore.gdi) << "GDI objects the plugin created and kept";
    EXPECT_EQ(heldAfter.dcs, heldBefore.dcs) << "window DCs the plugin took and kept";
    EXPECT_EQ(heldAfter.user, heldBefore.user) << "USER objects the plugin created and kept";
    counting.reset();  // before the DLL goes

    host->shutdownAndUnload();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(load());
        host->shutdownAndUnload();
    }
    const Footprint beforeLoads = footprint();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(load());
        host->shutdownAndUnload();
    }
    settle(*host);
    const Footprint afterLoads = footprint();
    report("200 loads and unloads", beforeLoads, afterLoads);
    expectFlat(beforeLoads, afterLoads, 512 * 1024);  // 2.5 KB a load; the runtime pool alone was 19 KB
}

}  // namespace

namespace {

// The library alone, loaded and unloaded with nothing called, against one without the C++
// runtime: the runtime's emergency exception pool (about 19 KB) must go with each unload.
TEST(SoakLoads, UnloadGivesTheRuntimeMemoryBack) {
    const std::wstring plugins = standin::PluginHost::programDir() + L"\\plugins";
    std::size_t growth[2] = {};
    int k = 0;
    // The order matters: growth[0] must be the DLL without the runtime, because the label and the
    // final comparison both go by position.
    for (const wchar_t* name : {L"NoCommands", L"Quorvel"}) {
        const std::wstring path = plugins + L"\\" + name + L"\\" + name + L".dll";
        // Each load is paired with a free, so the reference count drops to zero and the DLL is
        // really unmapped every round. These five keep one-time costs out of the first footprint.
        for (int i = 0; i < 5; ++i) ::FreeLibrary(::LoadLibraryW(path.c_str()));
        const Footprint before = footprint();
        for (int i = 0; i < 200; ++i) ::FreeLibrary(::LoadLibraryW(path.c_str()));
        const Footprint after = footprint();
        report((std::string("200 bare loads of ") + (k == 0 ? "a DLL without C++ runtime" : "Quorvel.dll")).c_str(),
               before, after);
        // The sizes are unsigned, so a heap that shrank is recorded as 0 instead of wrapping to a
        // huge number.
        growth[k++] = after.heapBytes > before.heapBytes ? after.heapBytes - before.heapBytes : 0;
    }
    // A pool of 19 KB kept by each of 200 loads would add about 3,800 KB, far over the 200 KB
    // allowed here.
    EXPECT_LT(growth[1], growth[0] + 200 * 1024) << "under 1 KB per load above the baseline";
}

DWORD handleCount() {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

// The fault build's setInfo with its first allocation failing: the plugin throws and
// catches inside, which has the C++ runtime make its thread-local records.
void throwAndCatchInside(HMODULE library) {
    const auto get = [library](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(library, name)); };
    const auto fail = reinterpret_cast<void (*)(std::int64_t)>(get("quorvelFailAllocation"));
    const auto failed = reinterpret_cast<int (*)()>(get("quorvelAllocationFailed"));
    const auto setInfo = reinterpret_cast<void (*)(quorvel::NppData)>(get("setInfo"));
    const auto beNotified = reinterpret_cast<void (*)(quorvel::SCNotification*)>(get("beNotified"));
    ASSERT_TRUE(fail != nullptr && failed != nullptr && setInfo != nullptr && beNotified != nullptr)
        << "not the fault build";
    // Armed directly before setInfo, so that the first allocation made in there is the one to
    // fail. It is switched off again before the shutdown notification, which is meant to run
    // normally.
    fail(1);
    setInfo(quorvel::NppData{});
    EXPECT_EQ(failed(), 1) << "the allocation that throws was never made";
    fail(0);
    standin::Notification shutdown(nullptr, quorvel::NPPN_SHUTDOWN);
    beNotified(shutdown.get());
}

// Thread-local slots and handles go with each unload too. A process has 1,088 slots under
// Wine: a library that kept one a load would break its host after as many loads.
TEST(SoakLoads, UnloadGivesThreadSlotsAndHandlesBack) {
    struct Case {
        const wchar_t* name;
        int loads;
        bool throwInside;
    };
    const std::wstring plugins = standin::PluginHost::programDir() + L"\\plugins";
    // 1200 loads are more than the 1,088 slots, so one slot kept per load would make a load itself
    // fail. The 300 loads of the fault build stay below that and rely on the slot comparison after
    // the loop.
    for (const Case c : {Case{L"Quorvel", 1200, false}, Case{L"QuorvelFaults", 300, true}}) {
        SCOPED_TRACE(testing::Message() << (c.throwInside ? "the fault build, throwing inside" : "Quorvel.dll") << ", "
                                        << c.loads << " loads");
        const std::wstring path = plugins + L"\\" + c.name + L"\\" + c.name + L".dll";
        ::FreeLibrary(::LoadLibraryW(path.c_str()));
        // Taken after one load and unload, so whatever the first load sets up once for the process
        // is already part of the baseline.
        const DWORD slot = testing_support::lowestFreeTlsSlot();
        const DWORD handles = handleCount();
        for (int i = 0; i < c.loads; ++i) {
            const HMODULE library = ::LoadLibraryW(path.c_str());
            ASSERT_NE(library, nullptr) << "load " << i + 1 << " failed";
            if (c.throwInside) throwAndCatchInside(library);
            ::FreeLibrary(library);
            // A failed ASSERT in throwAndCatchInside ends only that function. The test stops here,
            // after FreeLibrary, so the library does not stay loaded.
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(testing_support::lowestFreeTlsSlot(), slot) << "thread-local slots kept after unload";
        // A margin of 8 over hundreds of loads still catches a library that keeps even one handle
        // per load.
        EXPECT_LE(handleCount(), handles + 8) << "handles kept after unload";
    }
}

// The configuration directory where the disk refuses it, made by tests/mount_faults_test.sh
// with mounts in a namespace of its own: it passes the directories in the environment.
TEST(MountFaults, TheMenuStaysAndTheIniIsUnchangedOrWhole) {
    struct Case {
        const char* variable;
        const char* what;
        bool hasIni;
    };
    const std::string written = "[SomeSection]\r\nSomeKey=1\r\n";  // what a successful write-back leaves
    for (const Case c : {Case{"QUORVEL_RO_DIR", "an ini on a read-only mount", true},
                         Case{"QUORVEL_FULL_DIR", "an ini on a full disk", true},
                         Case{"QUORVEL_RO_PARENT_DIR", "a directory that cannot be created", false}}) {
        SCOPED_TRACE(c.what);
        const char* dir = std::getenv(c.variable);
        ASSERT_NE(dir, nullptr) << c.variable << " is not set: these tests run through tests/mount_faults_test.sh";
        // Each byte is widened to one unit by itself, so the paths from the script have to be
        // plain ASCII.
        const std::wstring directory(dir, dir + std::strlen(dir));
        const std::wstring ini = directory + L"\\Quorvel.ini";
        const std::string before = c.hasIni ? readBytes(ini) : std::string();
        if (c.hasIni) {
            // The stored 7 is not what the plugin writes back, so a refused write (7) and a
            // finished one (1) can be told apart, and an empty or cut-off file matches neither.
            ASSERT_EQ(before, "[SomeSection]\r\nSomeKey=7\r\n") << "the script's ini is there";
        }

        // A new host for each case, so no state is carried from one faulty directory to the next.
        standin::PluginHost host;
        ASSERT_TRUE(host.ok());
        host.setConfigDir(testing_support::to16(directory));
        ASSERT_TRUE(host.load(standin::PluginHost::programDir() + L"\\plugins", L"Quorvel"))
            << std::string(host.loadError().begin(), host.loadError().end());
        EXPECT_EQ(host.menuItems(), (std::vector<std::wstring>{L"Create Table", L"About"}));
        host.chooseCommand(0);
        settle(host);
        EXPECT_EQ(host.modelessDialogs().size(), 1u) << "the commands work";
        host.shutdownAndUnload();
        settle(host);

        if (c.hasIni) {
            const std::string after = readBytes(ini);
            EXPECT_TRUE(after == before || after == written) << "neither unchanged nor whole: \"" << after << "\"";
        } else {
            EXPECT_FALSE(exists(directory)) << "nothing made under the read-only parent";
        }
    }
}

}  // namespace
