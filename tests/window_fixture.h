// The plugin's windows in this process, hosted by a stand-in editor.
#pragma once

#include <gtest/gtest.h>

#include "commands/modeless_window.h"
#include "editor.h"
#include "host/plugin_base.h"
#include "wine_support.h"

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(editor.ok());
        quorvel::PluginBase::nppData = editor.nppData();
    }
    void TearDown() override {
        quorvel::ModelessWindow::closeAll();
        testing_support::settle(editor);
    }
    standin::Editor editor;
};
