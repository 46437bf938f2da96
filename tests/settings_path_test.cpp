/*
 * Checks the pure text side of the settings location, with no file system involved.
 * settingsFilePath joins a directory and a file name, and directoryPrefixLengths gives the lengths
 * at which a directory text can be cut to get its parents, outermost first.
 */
#include "settings/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvel::directoryPrefixLengths;
using quorvel::settingsFilePath;

TEST(SettingsPath, JoinsWithOneSeparator) {
    struct Case {
        std::u16string directory, expected;
    };
    // A separator is added only where one is missing, and a bare "C:" gets none, since a backslash
    // there would change a drive-relative path into the root.
    const Case cases[] = {
        {u"C:\\npp\\plugins\\Config", u"C:\\npp\\plugins\\Config\\Quorvel.ini"},
        {u"C:\\npp\\plugins\\Config\\", u"C:\\npp\\plugins\\Config\\Quorvel.ini"},
        {u"C:/npp/plugins/Config/", u"C:/npp/plugins/Config/Quorvel.ini"},
        {u"C:", u"C:Quorvel.ini"},
        {u"\\\\server\\share", u"\\\\server\\share\\Quorvel.ini"},
        {u"C:\\\u03A7\u03C1\u03AE\u03C3\u03C4\u03B7\u03C2\\\u8A2D\u5B9A",
         u"C:\\\u03A7\u03C1\u03AE\u03C3\u03C4\u03B7\u03C2\\\u8A2D\u5B9A\\Quorvel.ini"},
    };
    for (const Case& c : cases) {
        const auto path = settingsFilePath(c.directory, u"Quorvel.ini");
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, c.expected);
    }
}

TEST(SettingsPath, NoDirectoryNoPath) { EXPECT_FALSE(settingsFilePath(u"", u"Quorvel.ini").has_value()); }

TEST(SettingsPath, PrefixesParentsFirst) {
    const std::u16string dir = u"C:\\a\\bb\\c";
    std::vector<std::u16string> prefixes;
    for (const auto n : directoryPrefixLengths(dir)) prefixes.push_back(dir.substr(0, n));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"C:", u"C:\\a", u"C:\\a\\bb", u"C:\\a\\bb\\c"}));

    // The lengths are 2, 4 and 7: neither the doubled slash nor the trailing one yields a prefix
    // of its own.
    const std::u16string trailing = u"C:/a//b/";
    prefixes.clear();
    for (const auto n : directoryPrefixLengths(trailing)) prefixes.push_back(trailing.substr(0, n));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"C:", u"C:/a", u"C:/a//b"}));

    EXPECT_TRUE(directoryPrefixLengths(u"").empty());
}

}  // namespace
