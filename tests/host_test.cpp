// The host interface against the stand-in editor: which view is current.
#include <gtest/gtest.h>

#include "editor.h"
#include "host/plugin_base.h"

namespace {

using quorvel::PluginBase;

TEST(Host, CurrentViewFollowsTheEditor) {
    standin::Editor editor;
    ASSERT_TRUE(editor.ok()) << std::string(editor.error().begin(), editor.error().end());
    PluginBase::nppData = editor.nppData();

    editor.setCurrentView(0);
    EXPECT_EQ(PluginBase::GetCurrentScintilla(), editor.view(0));
    editor.setCurrentView(1);
    EXPECT_EQ(PluginBase::GetCurrentScintilla(), editor.view(1));
    editor.setCurrentView(0);
    EXPECT_EQ(PluginBase::GetCurrentScintilla(), editor.view(0));
    EXPECT_NE(editor.view(0), editor.view(1));
}

TEST(Host, RecordsMatchTheEditorsLayout) {
    // The size is pinned where the record is declared; the order of the handles is not.
    EXPECT_EQ(offsetof(quorvel::NppData, _nppHandle), 0u);
    EXPECT_EQ(offsetof(quorvel::NppData, _scintillaMainHandle), sizeof(void*));
    EXPECT_EQ(offsetof(quorvel::NppData, _scintillaSecondHandle), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(quorvel::Sci_NotifyHeader, code), sizeof(void*) == 8 ? 16u : 8u);
    EXPECT_EQ(offsetof(NMHDR, code), offsetof(quorvel::Sci_NotifyHeader, code));  // as Windows lays it out
}

}  // namespace
