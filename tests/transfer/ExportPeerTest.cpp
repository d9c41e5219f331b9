// Folder exports beside a peer program that writes to the same database while they run.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ExportBesideAPeer.h"

namespace vuzazuz {
namespace {

using ExportPeerTest = testing::ExportBesideAPeer;

// Between any two statements of a folder export, and in its events, the peer's write goes through
// at once: on a file with a rollback journal too, where a read transaction or a statement left
// active would keep every writer out.
TEST_P(ExportPeerTest, APeerWritesThroughoutAFolderExport) {
    for (const std::string& journal : Journals()) {
        SCOPED_TRACE(journal);
        const Tree tree = MakeTree(journal);
        StartPeer();
        EXPECT_TRUE(component_->ExportFolderWithSubFolders(tree.top)) << component_->LastExportError;
        EXPECT_TRUE(component_->ExportFolder(tree.sub)) << component_->LastExportError;
        ExpectThePeerWroteThroughout(20);
        EXPECT_TRUE(std::filesystem::exists(out.File("Top#Sub#c.vav")));
        EXPECT_TRUE(std::filesystem::exists(out.File("Top#a.vav")));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportPeerTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
