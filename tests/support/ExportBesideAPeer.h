// A component on a fresh explorer database beside a peer program that writes to the same database
// after every statement the component's query opens, every row it moves to, and in every export
// event: on SQLite through a connection of its own without a busy timeout, on PostgreSQL with a
// lock timeout of one millisecond, so that a write that meets a lock of the component's fails at
// once. The fixture counts the peer's writes and failures. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/ExplorerFixture.h"
#include "platform/rtl/SysUtils.h"
#include "support/SqlitePeer.h"

namespace vuzazuz::testing {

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

class ExportBesideAPeer : public ExplorerTest {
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

    // The journal modes to run in: a file with a rollback journal (as other programs make them)
    // and one in WAL mode (as this one does); the server has none.
    [[nodiscard]] std::vector<std::string> Journals() const {
        return !Sqlite() ? std::vector<std::string>{"(server)"} : std::vector<std::string>{"DELETE", "WAL"};
    }

    struct Tree {
        std::int32_t top = 0;
        std::int32_t sub = 0;
    };
    // The folder Top with the reports a, b and c, and Sub under it with the same; the SQLite file
    // in the journal mode given.
    Tree MakeTree(const std::string& journal) {
        if (Sqlite()) {
            EXPECT_EQ(Select("PRAGMA journal_mode=" + journal).Fields(0).AsString(), rtl::LowerCase(journal));
        }
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        const auto top = AddFolder("Top", 0);
        const auto sub = AddFolder("Sub", top);
        for (const auto folder : {top, sub}) {
            for (const char* name : {"a", "b", "c"}) {
                AddItem(folder, name, "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n");
            }
        }
        direct_->Close();
        return {top, sub};
    }

    // From here on the peer writes at every step of the component's.
    void StartPeer() {
        if (!Sqlite()) {
            serverPeer_ = std::make_unique<ado::TADOConnection>(db_->Url());
            if (const std::string noWait = NoLockWaitStatement(GetParam()); !noWait.empty()) {
                serverPeer_->Execute(noWait);
            }
        } else {
            sqlitePeer_ =
                std::make_unique<SqlitePeer>(db_->SystemUrl().substr(std::string("sqlite:").size()));
        }
        writes_ = 0;
        failures_ = 0;
        firstFailure_.clear();
        peerOn_ = true;
    }

    // Ends the peer's writes and checks that every one went through at once, and that there were
    // enough of them to reach every step.
    void ExpectThePeerWroteThroughout(int atLeast) {
        peerOn_ = false;
        sqlitePeer_.reset();
        serverPeer_.reset();
        EXPECT_GE(writes_, atLeast);
        EXPECT_EQ(failures_, 0) << "first: " << firstFailure_;
        EXPECT_EQ(CountItems("FolderId = 4242"), writes_ - failures_);
    }

    TempDir out;

  private:
    // The peer adds a report to a folder that no export here reaches.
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
                serverPeer_->Execute(insert);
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

    std::unique_ptr<QueryBesideAPeer> query_;
    std::unique_ptr<SqlitePeer> sqlitePeer_;
    std::unique_ptr<ado::TADOConnection> serverPeer_;
    bool peerOn_ = false;
    int writes_ = 0;
    int failures_ = 0;
    std::string firstFailure_;
};

}  // namespace vuzazuz::testing
