// The built Quorvel.dll loaded by the stand-in editor, as the editor loads it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plugin_host.h"
#include "wine_support.h"

class PluginFixture : public ::testing::Test {
protected:
    // Only prepares the host and its settings path; each test calls load() itself, so it can also
    // check what happens without the plugin or with another library.
    void SetUp() override {
        host = std::make_unique<standin::PluginHost>();
        ASSERT_TRUE(host->ok());
        configDir = temp.path() + L"\\npp\\plugins\\Config";
        host->setConfigDir(testing_support::to16(configDir));
    }
    // The host goes before the temporary directory, which is a member and lives until the fixture
    // is destroyed.
    void TearDown() override { host.reset(); }

    // Records the host's own error text before returning false, so callers wrap it in ASSERT_TRUE
    // to stop there. A test may call it again after an unload.
    bool load() {
        const bool ok = host->load(standin::PluginHost::programDir() + L"\\plugins", L"Quorvel");
        if (!ok) ADD_FAILURE() << std::string(host->loadError().begin(), host->loadError().end());
        testing_support::settle(*host);
        return ok;
    }
    std::wstring iniPath() const { return configDir + L"\\Quorvel.ini"; }
    HWND lastDialog() const { return host->modelessDialogs().empty() ? nullptr : host->modelessDialogs().back(); }

    testing_support::TempDir temp;
    std::wstring configDir;
    std::unique_ptr<standin::PluginHost> host;
};
