// A fresh explorer database of one engine with a host session open on it, verbs that put folders,
// reports and exchange files in place, and a directory for the files: for the tests of the
// comparisons and of sync.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "component/Vuzazuz.h"
#include "database/TemplateForms.h"
#include "datafile/DataFile.h"
#include "host/Session.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {

// A template whose one label says caption.
inline std::string TemplateSaying(const std::string& caption) {
    return "object ppReport1: TppReport\r\n  object ppLabel1: TppLabel\r\n    Caption = '" + caption +
           "'\r\n    Left = 1500\r\n  end\r\nend\r\n";
}

inline std::string BinaryOf(const std::string& text) {
    rtl::TMemoryStream stream;
    stream.WriteString(text);
    return std::string(TextToBinary(stream)->View());
}

class ReportsFixture : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        db = std::make_unique<TestDatabase>(GetParam());
        setup = std::make_unique<ado::TADOConnection>(db->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup), 2);
        session.Open(db->Url());
    }

    TVuzazuz& C() { return session.Component(); }

    // A folder as the explorer makes one, the database giving its id.
    std::int32_t Folder(const std::string& name, std::int32_t parent) {
        EXPECT_TRUE(C().RunSQLInsertFolder(name, parent));
        EXPECT_TRUE(C().RunSQLSelectFolder(name, parent));
        return C().VarToInt(C().GetAdoQuery()->FieldByName(C().FolderIdColumn).Value());
    }
    // A report of type 1 modified at 45000.5 and not deleted, its template stored in the form given.
    std::int32_t Report(int folder, const std::string& name, const std::string& text, bool binary = false) {
        EXPECT_TRUE(C().RunSQLInsertReport(folder, name, binary ? BinaryOf(text) : text, false));
        const std::int32_t id = C().RunSQLGetReportId(folder, name);
        Execute("UPDATE RBITEM SET Modified = 45000.5, Deleted = 0 WHERE ItemId = " + std::to_string(id));
        return id;
    }
    void Execute(const std::string& sql) { setup->Execute(sql); }
    int Count(const std::string& where) {
        ado::TADOQuery q(setup.get());
        q.SQL().Add("SELECT COUNT(*) AS C FROM RBITEM WHERE " + where);
        q.Open();
        return q.FieldByName("C").AsInteger();
    }
    // An exchange file of the report, as an export writes one.
    void ExchangeFile(const std::string& path, const std::string& name, const std::string& text,
                      double modified = 45000.5, std::int32_t type = 1) {
        TZavaItemInfo info;
        info.ItemName = name;
        info.ItemType = type;
        info.Modified = modified;
        info.Template = text;
        auto memory = std::make_unique<rtl::TMemoryStream>();
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file(path, std::move(memory));
        ASSERT_TRUE(C().SaveExchangeData(&file, &info));
        bytes.SaveToFile(path);
    }
    [[nodiscard]] std::string Out(const std::string& name) const { return dir.File("out/" + name); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ado::TADOConnection> setup;
    host::Session session;
    TempDir dir;
};

}  // namespace vuzazuz::testing
