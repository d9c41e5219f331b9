// The name codec on its own, against a real folder table: the path a base name carries, encoded from
// the table and decoded into it, with the result as a value; on SQLite and PostgreSQL.
#include "transfer/NameCodec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Errors.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {
namespace {

// The values go in by position: the two table names come first, then the folder table's columns,
// then the item table's, which is why "FolderId" and "Name" each stand here twice.
const TExplorerNames kDefaultNames{"RBFOLDER", "RBITEM",   "FolderId", "Name",     "ParentId",
                                   "Deleted",  "FolderId", "ItemId",   "ItemType", "Modified",
                                   "Name",     "Size",     "Template"};

class NameCodecTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        // A skip or a failed ASSERT here returns before the pointers below are set; googletest
        // then doesn't run the test body, so no test meets them null.
        if (ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*connection_), 2);
        query_ = std::make_unique<ado::TADOQuery>(connection_.get());
    }

    // A codec of "#" and "@" that counts how often it asked for the statements.
    TNameCodec Codec(std::string folderDelimiter = "#") {
        // The lambda holds this and works on the fixture's one query_, so a codec must not outlive
        // the test that made it.
        return {[this] {
                    ++sourced_;
                    return TExplorerStatements(*query_, kDefaultNames);
                },
                std::move(folderDelimiter), "@"};
    }

    // Members are destroyed in reverse order: the query goes before its connection, and the
    // connection before the database it is open on.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<ado::TADOQuery> query_;
    int sourced_ = 0;
};

TEST_P(NameCodecTest, ADecodedPathIsMadeOnceAndEncodesBackTheSame) {
    TNameCodec codec = Codec();
    const TResolvedName made = codec.Decode("Sales#Monthly#Summary", {});
    ASSERT_TRUE(made.resolved);
    EXPECT_EQ(made.name, "Summary");
    EXPECT_EQ(made.lastFolder, "Monthly");
    ASSERT_GT(made.folderId, 0);
    EXPECT_EQ(codec.FolderPath(made.folderId), (std::vector<std::string>{"Sales", "Monthly"}));
    EXPECT_EQ(codec.Encode(made.folderId, "Summary"), "Sales#Monthly#Summary");
    // A new codec carries nothing over from the first, so the equal id has to come from the rows
    // in the folder table.
    const TResolvedName found = Codec().Decode("Sales#Monthly#Other", {});
    EXPECT_EQ(found.folderId, made.folderId);  // found, not made again
}

TEST_P(NameCodecTest, AnEmptyFolderPieceStopsWhereItIs) {
    // The pieces are "Sales", "", "x" and "Summary": the first is made as a folder, the second
    // stops the decoding, and folderId stays at "Sales".
    const TResolvedName r = Codec().Decode("Sales##x#Summary", {});
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.lastFolder, "");
    EXPECT_EQ(r.name, "x#Summary");  // what was not yet consumed
    EXPECT_EQ(Codec().FolderPath(r.folderId), (std::vector<std::string>{"Sales"}));
}

// The recycle bin and a report outside any folder need no database.
TEST_P(NameCodecTest, NamesWithoutAFolderToReadAskForNoStatements) {
    TNameCodec codec = Codec();
    const TResolvedName r = codec.Decode("@Old", {});
    EXPECT_TRUE(r.resolved);
    EXPECT_EQ(r.folderId, -1);
    EXPECT_EQ(r.name, "Old");
    // No value at all, unlike the empty string that an empty folder piece leaves in lastFolder.
    EXPECT_FALSE(r.lastFolder);
    EXPECT_EQ(codec.Encode(-1, " Old "), "@Old");
    EXPECT_EQ(codec.Encode(0, "Top"), "#Top");
    // Checked before "#Top" is decoded, so the count covers only the calls above.
    EXPECT_EQ(sourced_, 0);
    const TResolvedName root = codec.Decode("#Top", {});
    EXPECT_TRUE(root.resolved);
    EXPECT_EQ(root.folderId, 0);
    EXPECT_EQ(root.name, "Top");
}

TEST_P(NameCodecTest, ALoopOfParentLinksIsAnError) {
    TExplorerStatements s(*query_, kDefaultNames);
    ASSERT_TRUE(s.InsertFolder("A", 0));
    // "A" is the only folder in the root so far, so the first one found there is the row just
    // inserted.
    const std::int32_t a = s.SelectFirstFolder(0);
    ASSERT_TRUE(s.InsertFolder("B", a));
    const std::int32_t b = s.SelectFirstFolder(a);
    ado::TADOQuery update(connection_.get());
    // "B" already has "A" as its parent; with this the walk up goes b, a, b and never reaches the
    // root, 0.
    update.SQL().Add("UPDATE RBFOLDER SET ParentId = " + std::to_string(b) +
                     " WHERE FolderId = " + std::to_string(a));
    ASSERT_EQ(update.ExecSQL(), 1);
    EXPECT_THROW((void)Codec().FolderPath(b), rtl::EInvalidOperation);
}

INSTANTIATE_TEST_SUITE_P(Engines, NameCodecTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
