// Folder exports beside a peer program that writes to the same database while they run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "database/ExplorerFixture.h"
#include "platform/rtl/SysUtils.h"
#include "support/SqlitePeer.h"

namespace vuzazuz {
namespace {

using testing::ExplorerTest;

const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";

// The component's query, with a step of the peer's after every statement it opens and every row
// it moves to.
class QueryBesideAPeer : public ado::TADOQuery {
  public:
    QueryBesideAPeer(ado::TADOConnection* connection, std::function<void(const std::string&)> peer)
        : ado::TADOQuery(connection), peer_(std::move(peer)) {}
    void Open() override {
        ado::TADOQuery::Open();
        peer_("after " + SQL().Text());
    }
    void Next() override {
        ado::TADOQuery::Next();
        peer_("after a Next of " + SQL().Text());
    }

  private:
    std::function<void(const std::string&)> peer_;
};

class ExportPeerTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        component_->ExportDirectory = out.Path();
        component_->ShowProgress = false;
        component_->AutoNames = true;
        query_ = std::make_unique<QueryBesideAPeer>(connection_.get(),
                                                    [this](const std::string& when) { PeerWrites(when); });
        component_->SetAdoQuery(query_.get());
        component_->OnProgress = [this](std::int32_t, std::int32_t) { PeerWrites("in OnProgress"); };
        component_->OnBeforeExportReport = [this](std::int32_t, std::int32_t, const std::string&) {
            PeerWrites("in OnBeforeExportReport");
        };
        component_->OnAfterExportReport = [this](std::int32_t, const std::string&) {
            PeerWrites("in OnAfterExportReport");
        };
    }

    void TearDown() override {
        if (component_ != nullptr) {
            component_->SetAdoQuery(adoQ_.get());
        }
    }

    // The peer adds a report to a folder that no export here reaches; it does not wait for a lock.
    void PeerWrites(const std::string& when) {
        if (!peerOn_) {
            return;
        }
        ++writes_;
        const std::string insert =
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType) VALUES (4242, 'peer " +
            std::to_string(writes_) + "', 0, 1)";
        std::string failure;
        if (sqlitePeer_ != nullptr) {
            failure = sqlitePeer_->Write(insert);
        } else {
            try {
                pgPeer_->Execute(insert);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        if (!failure.empty()) {
            ++failures_;
            if (firstFailure_.empty()) {
                firstFailure_ = when + ": " + failure;
            }
        }
    }

    // The peer's connection: on SQLite without a busy timeout, on PostgreSQL with a lock timeout of
    // one millisecond.
    void StartPeer() {
        if (Pg()) {
            pgPeer_ = std::make_unique<ado::TADOConnection>(db_->Url());
            pgPeer_->Execute("SET lock_timeout = 1");
        } else {
            sqlitePeer_ =
                std::make_unique<testing::SqlitePeer>(db_->Url().substr(std::string("sqlite:").size()));
        }
        peerOn_ = true;
    }

    testing::TempDir out;
    std::unique_ptr<QueryBesideAPeer> query_;
    std::unique_ptr<testing::SqlitePeer> sqlitePeer_;
    std::unique_ptr<ado::TADOConnection> pgPeer_;
    bool peerOn_ = false;
    int writes_ = 0;
    int failures_ = 0;
    std::string firstFailure_;
};

// Between any two statements of a folder export, and in its events, the peer's write goes through
// at once: on a file with a rollback journal too, where a read transaction or a statement left
// active would keep every writer out.
TEST_P(ExportPeerTest, APeerWritesThroughoutAFolderExport) {
    const std::vector<std::string> journals =
        Pg() ? std::vector<std::string>{"(server)"} : std::vector<std::string>{"DELETE", "WAL"};
    for (const std::string& journal : journals) {
        SCOPED_TRACE(journal);
        if (!Pg()) {
            ASSERT_EQ(Select("PRAGMA journal_mode=" + journal).Fields(0).AsString(), rtl::LowerCase(journal));
            direct_->Close();
        }
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        const auto top = AddFolder("Top", 0);
        const auto sub = AddFolder("Sub", top);
        for (const auto folder : {top, sub}) {
            for (const char* name : {"a", "b", "c"}) {
                AddItem(folder, name, kTemplate);
            }
        }
        direct_->Close();
        StartPeer();
        EXPECT_TRUE(component_->ExportFolderWithSubFolders(top)) << component_->LastExportError;
        EXPECT_TRUE(component_->ExportFolder(sub)) << component_->LastExportError;
        peerOn_ = false;
        EXPECT_GT(writes_, 20);
        EXPECT_EQ(failures_, 0) << "first: " << firstFailure_;
        EXPECT_EQ(CountItems("FolderId = 4242"), writes_);
        EXPECT_TRUE(std::filesystem::exists(out.File("Top#Sub#c.vav")));
        EXPECT_TRUE(std::filesystem::exists(out.File("Top#a.vav")));
        sqlitePeer_.reset();
        writes_ = failures_ = 0;
        firstFailure_.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportPeerTest,
                         ::testing::Values(testing::Engine::SQLite, testing::Engine::PostgreSQL),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
