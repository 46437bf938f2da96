// The settings file, through the real plugin loaded by the stand-in editor.
#include <gtest/gtest.h>

#include <string>

#include "plugin_fixture.h"

namespace {

using testing_support::exists;
using testing_support::isDirectory;
using testing_support::readBytes;
using testing_support::writeBytes;

using SettingsTest = PluginFixture;

// The default of -1 tells a missing file or key from a stored 0. The API returns it as an unsigned
// number, and the cast turns it back into -1.
int storedValue(const std::wstring& ini) {
    return static_cast<int>(::GetPrivateProfileIntW(L"SomeSection", L"SomeKey", -1, ini.c_str()));
}

TEST_F(SettingsTest, FirstRunCreatesDirectoriesAndWritesZero) {
    ASSERT_FALSE(exists(configDir));
    ASSERT_TRUE(load());
    EXPECT_TRUE(isDirectory(configDir)) << "missing directory and parents created at start-up";
    EXPECT_FALSE(exists(iniPath())) << "nothing is written before shutdown";
    // Shutdown is what writes the file, so its content can be checked only after this call.
    host->shutdownAndUnload();
    EXPECT_EQ(storedValue(iniPath()), 0);
    EXPECT_EQ(readBytes(iniPath()), "[SomeSection]\r\nSomeKey=0\r\n");
}

TEST_F(SettingsTest, StoredValuesAreNormalised) {
    struct Case {
        std::string stored;
        int written;
    };
    // Any number other than 0 is written back as 1, negative ones included, and text that is no
    // number as 0. The rounds share one directory, so from the second on the CreateDirectoryW
    // calls just fail because it exists.
    for (const Case& c : {Case{"7", 1}, {"1", 1}, {"abc", 0}, {"0", 0}, {"-3", 1}}) {
        ::CreateDirectoryW((temp.path() + L"\\npp").c_str(), nullptr);
        ::CreateDirectoryW((temp.path() + L"\\npp\\plugins").c_str(), nullptr);
        ::CreateDirectoryW(configDir.c_str(), nullptr);
        writeBytes(iniPath(), "[SomeSection]\r\nSomeKey=" + c.stored + "\r\n");
        ASSERT_TRUE(load());
        host->shutdownAndUnload();
        EXPECT_EQ(storedValue(iniPath()), c.written) << c.stored;
        EXPECT_EQ(readBytes(iniPath()), "[SomeSection]\r\nSomeKey=" + std::to_string(c.written) + "\r\n") << c.stored;
    }
}

TEST_F(SettingsTest, OtherSectionsAndKeysSurvive) {
    ::CreateDirectoryW((temp.path() + L"\\npp").c_str(), nullptr);
    ::CreateDirectoryW((temp.path() + L"\\npp\\plugins").c_str(), nullptr);
    ::CreateDirectoryW(configDir.c_str(), nullptr);
    // The setting sits behind another section and another key, so a rewrite that dropped or
    // reordered them would change the bytes compared below.
    writeBytes(iniPath(), "[Other]\r\na=b\r\n[SomeSection]\r\nKeep=yes\r\nSomeKey=5\r\n");
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    EXPECT_EQ(readBytes(iniPath()), "[Other]\r\na=b\r\n[SomeSection]\r\nKeep=yes\r\nSomeKey=1\r\n");
}

TEST_F(SettingsTest, DirectoryTextEndingsJoinWithoutDoubling) {
    ::CreateDirectoryW((temp.path() + L"\\npp").c_str(), nullptr);
    for (const wchar_t* ending : {L"\\", L"/"}) {
        host->setConfigDir(testing_support::to16(temp.path() + L"\\npp" + ending));
        ASSERT_TRUE(load());
        host->shutdownAndUnload();
        // The file is deleted after each round, so the second ending has to produce its own and
        // cannot pass on the first one's.
        EXPECT_EQ(storedValue(temp.path() + L"\\npp\\Quorvel.ini"), 0);
        ::DeleteFileW((temp.path() + L"\\npp\\Quorvel.ini").c_str());
    }
    // "X:" names the drive's current directory: the file goes straight after the colon.
    wchar_t cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    ::SetCurrentDirectoryW(temp.path().c_str());
    // Takes the drive and colon, such as "C:", so the temporary path must begin with a drive
    // letter. The current directory was moved there above because "C:" alone resolves to it; it
    // belongs to the whole process and is put back at the end.
    const std::wstring drive = temp.path().substr(0, 2);
    host->setConfigDir(testing_support::to16(drive));
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    EXPECT_TRUE(exists(temp.path() + L"\\Quorvel.ini"));
    ::DeleteFileW((temp.path() + L"\\Quorvel.ini").c_str());
    ::SetCurrentDirectoryW(cwd);
}

TEST_F(SettingsTest, ExistingDirectoryIsLeftAlone) {
    ::CreateDirectoryW((temp.path() + L"\\npp").c_str(), nullptr);
    ::CreateDirectoryW((temp.path() + L"\\npp\\plugins").c_str(), nullptr);
    ::CreateDirectoryW(configDir.c_str(), nullptr);
    // A foreign file in the directory shows whether start-up or shutdown replaces or empties a
    // directory that is already there.
    writeBytes(configDir + L"\\other.txt", "keep me");
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    EXPECT_EQ(readBytes(configDir + L"\\other.txt"), "keep me");
}

TEST_F(SettingsTest, DirectoryOutsideTheAnsiCodePage) {
    // Under a code page without these letters, a narrow conversion would put question marks in the
    // path and miss the file. The stored 7 coming back as 1 proves that this very file was both
    // read and written.
    const std::wstring dir = temp.path() + L"\\\x03A7\x03C1\x03AE\x03C3\x03C4\x03B7\x03C2 \x8A2D\x5B9A\\Config";
    host->setConfigDir(testing_support::to16(dir));
    ::CreateDirectoryW((temp.path() + L"\\\x03A7\x03C1\x03AE\x03C3\x03C4\x03B7\x03C2 \x8A2D\x5B9A").c_str(), nullptr);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    writeBytes(dir + L"\\Quorvel.ini", "[SomeSection]\r\nSomeKey=7\r\n");
    ASSERT_TRUE(load());
    host->shutdownAndUnload();
    EXPECT_EQ(readBytes(dir + L"\\Quorvel.ini"), "[SomeSection]\r\nSomeKey=1\r\n") << "read as 7 and written back";
}

TEST_F(SettingsTest, NoUsableDirectoryStillGivesTheMenu) {
    testing_support::writeBytes(temp.path() + L"\\blocker", "a file where a directory should be");
    wchar_t cwd[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    // An empty directory joined carelessly would leave the bare file name, which Windows resolves
    // against the current directory, so that spot is watched too.
    const std::wstring cwdIni = std::wstring(cwd) + L"\\Quorvel.ini";
    // The first directory is empty text, and the second lies below a regular file, where no
    // directory can be created.
    for (const std::wstring& dir : {std::wstring(), temp.path() + L"\\blocker\\Config"}) {
        host->setConfigDir(testing_support::to16(dir));
        ASSERT_TRUE(load());
        EXPECT_EQ(host->commandCount(), 2);
        host->chooseCommand(1);  // About still opens
        testing_support::settle(*host);
        EXPECT_NE(lastDialog(), nullptr);
        // The checks for stray files come after this call, because shutdown is the point at which
        // the plugin would write one.
        host->shutdownAndUnload();
        EXPECT_FALSE(exists(cwdIni)) << "never a file relative to the current directory";
        EXPECT_FALSE(exists(temp.path() + L"\\Quorvel.ini"));
        EXPECT_FALSE(exists(temp.path() + L"\\blocker\\Config"));
    }
    EXPECT_EQ(readBytes(temp.path() + L"\\blocker"), "a file where a directory should be");
}

}  // namespace
