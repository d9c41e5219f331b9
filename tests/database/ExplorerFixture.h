// A component wired to a fresh explorer database on one engine, with verbs that set rows up
// directly (not through the statements under test) and read them back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {

class ExplorerTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*connection_), 2);
        explorer_ = std::make_unique<rb::TppReportExplorer>(nullptr);
        adoQ_ = std::make_unique<ado::TADOQuery>(connection_.get());
        direct_ = std::make_unique<ado::TADOQuery>(connection_.get());
        component_ = std::make_unique<TVuzazuz>(nullptr);
        component_->SetReportExplorer(explorer_.get());
        component_->SetAdoQuery(adoQ_.get());
    }

    [[nodiscard]] bool Pg() const { return SystemOf(GetParam()) == Engine::PostgreSQL; }
    // SQLite alone keeps a value's own kind in any column (text in a blob column stays text).
    [[nodiscard]] bool Sqlite() const { return SystemOf(GetParam()) == Engine::SQLite; }
    [[nodiscard]] const char* BlobType() const { return TypesOf(GetParam()).blob; }

    // Runs a statement on the direct query; values by marker order.
    int Exec(const std::string& sql, std::initializer_list<rtl::Variant> values = {}) {
        Prepare(sql, values);
        return direct_->ExecSQL();
    }
    // The result is the one shared direct query: the next Exec or Select closes it, so read the
    // fields first.
    ado::TADOQuery& Select(const std::string& sql, std::initializer_list<rtl::Variant> values = {}) {
        Prepare(sql, values);
        direct_->Open();
        return *direct_;
    }

    // An id of 0 lets the engine number the row. The answer is the highest id in the table, which
    // is the new row's only if none is higher: adding 2 after 8 answers 8.
    std::int32_t AddFolder(const std::string& name, const rtl::Variant& parent, std::int32_t id = 0) {
        if (id != 0) {
            Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (:I, :N, :P)", {id, name, parent});
        } else {
            Exec("INSERT INTO RBFOLDER (Name, ParentId) VALUES (:N, :P)", {name, parent});
        }
        return Select("SELECT MAX(FolderId) AS M FROM RBFOLDER").FieldByName("M").AsInteger();
    }

    // An item with its template stored as bytes.
    std::int32_t AddItem(std::int32_t folder, const std::string& name,
                         const rtl::Variant& templ = rtl::Null(), std::int32_t id = 0) {
        // Bytes rather than text, so that the value fits PostgreSQL's bytea and is a blob on
        // SQLite; null stays null.
        rtl::Variant blob = templ.IsNull() ? templ : rtl::Variant::FromBytes(templ.AsString());
        if (id != 0) {
            Exec(
                "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Template) VALUES (:I, :F, :N, "
                "0, 1, :T)",
                {id, folder, name, blob});
        } else {
            Exec("INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (:F, :N, 0, 1, :T)",
                 {folder, name, blob});
        }
        return Select("SELECT MAX(ItemId) AS M FROM RBITEM").FieldByName("M").AsInteger();
    }

    int CountItems(const std::string& where = "1=1") {
        return Select("SELECT COUNT(*) AS C FROM RBITEM WHERE " + where).FieldByName("C").AsInteger();
    }

    // Restarts the sequences after rows with explicit ids (PostgreSQL's identity does not follow them).
    void SyncIds() {
        if (Pg()) {
            // The false makes the given value the very next id: after a highest id of 9 the next
            // row gets 10, and in an empty table 1. The names are lower case because PostgreSQL
            // folds unquoted names that way.
            Exec(
                "SELECT setval(pg_get_serial_sequence('rbitem', 'itemid'), (SELECT COALESCE(MAX(ItemId), 0) "
                "+ 1 FROM RBITEM), false)");
            Exec(
                "SELECT setval(pg_get_serial_sequence('rbfolder', 'folderid'), (SELECT "
                "COALESCE(MAX(FolderId), 0) + 1 FROM RBFOLDER), false)");
        }
    }

    // Declared in order of need, as members are destroyed in reverse: the component goes before
    // the queries it was given, those before the connection, and the database last.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<rb::TppReportExplorer> explorer_;
    std::unique_ptr<ado::TADOQuery> adoQ_;
    std::unique_ptr<ado::TADOQuery> direct_;
    std::unique_ptr<TVuzazuz> component_;

  private:
    void Prepare(const std::string& sql, std::initializer_list<rtl::Variant> values) {
        direct_->Close();
        // The old text is removed first, since Add appends. Values then go by position, not by
        // name: for (:I, :N, :P) the first value goes to :I.
        direct_->SQL().Clear();
        direct_->SQL().Add(sql);
        int i = 0;
        for (const rtl::Variant& v : values) {
            direct_->Parameters()[i++].Value = v;
        }
    }
};

}  // namespace vuzazuz::testing
