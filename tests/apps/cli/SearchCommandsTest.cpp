// grep and uses as the command line runs them, on every engine: what they print, in text and JSON,
// how they end, and what they say of a template that cannot be read or a scope that is not there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/objstream/ObjectStream.h"
#include "support/RunProcess.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

using testing::Engine;
using testing::RunVuzazuz;

const char* const kOrders =
    "object ppReport1: TppReport\r\n"
    "  DataPipeline = plOrders\r\n"
    "  object ppDetailBand1: TppDetailBand\r\n"
    "    object ppDBText3: TppDBText\r\n"
    "      DataField = 'Customer'\r\n"
    "    end\r\n"
    "    object ppSubReport1: TppSubReport\r\n"
    "      object ppChildReport1: TppChildReport\r\n"
    "        DataPipeline = plLines\r\n"
    "        object ppDBText4: TppDBText\r\n"
    "          DataField = 'Qty'\r\n"
    "        end\r\n"
    "      end\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object TdaSQL\r\n"
    "    SQL.Strings = (\r\n"
    "      'SELECT Customer'\r\n"
    "      'FROM orders')\r\n"
    "  end\r\n"
    "end\r\n";

const char* const kCosts =
    "object ppReport1: TppReport\r\n"
    "  Caption = 'Customer costs'\r\n"
    "  object ppDBText1: TppDBText\r\n"
    "    DataField = 'Cost'\r\n"
    "    DataPipeline = plCosts\r\n"
    "  end\r\n"
    "end\r\n";

std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

class SearchCommandsTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        setup_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup_), 2);
        setup_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (1, 'Sales', 0)");
        setup_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (2, 'Monthly', 1)");
        Item(10, 2, "Orders", Binary(kOrders));
        Item(11, 1, "Costs", kCosts);
    }
    void Item(int id, int folder, const std::string& name, const std::string& templ) {
        ado::TADOQuery q(setup_.get());
        q.SQL().Add(
            "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Template) VALUES (:I, :F, :N, 0, 1, "
            ":T)");
        q.ParamByName("I").Value = id;
        q.ParamByName("F").Value = folder;
        q.ParamByName("N").Value = name;
        q.ParamByName("T").DataType = ado::TFieldType::ftBlob;
        q.ParamByName("T").Value = rtl::Variant::FromBytes(templ);
        (void)q.ExecSQL();
    }
    testing::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--db", db_->Url()});
        return RunVuzazuz(args);
    }

    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> setup_;
};

TEST_P(SearchCommandsTest, GrepPrintsPathLineAndTextOrTheObjectPath) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"grep", "Customer"},
         "Sales/Costs:2:   Caption = 'Customer costs'\n"
         "Sales/Monthly/Orders:5:       DataField = 'Customer'\n"
         "Sales/Monthly/Orders:18:       'SELECT Customer'\n"},
        {{"grep", "customer"}, ""},
        {{"grep", "-i", "-l", "customer"}, "Sales/Costs\nSales/Monthly/Orders\n"},
        {{"grep", "-E", "^ +DataField = '(Qty|Cost)'$"},
         "Sales/Costs:4:     DataField = 'Cost'\nSales/Monthly/Orders:11:           DataField = 'Qty'\n"},
        {{"grep", "--property", "DataField", "-E", "^Cust"},
         "Sales/Monthly/Orders:5: ppReport1.ppDetailBand1.ppDBText3.DataField = 'Customer'\n"},
        {{"grep", "--property", "SQL.Strings", "orders"},
         "Sales/Monthly/Orders:19: ppReport1.TdaSQL.SQL.Strings[1] = 'FROM orders'\n"},
        {{"grep", "--folder", "2", "Cost"}, ""},
        {{"grep", "--folder", "1", "-q", "Cost"},
         "Sales/Costs:4:     DataField = 'Cost'\nSales/Costs:5:     DataPipeline = plCosts\n"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    }
    const auto r = Run({"grep", "Customer"});
    EXPECT_EQ(r.err, "searched 2 reports: 3 hits in 2 reports\n");
    EXPECT_EQ(Run({"grep", "-q", "Customer"}).err, "");
}

TEST_P(SearchCommandsTest, GrepJsonIsOneObjectPerHit) {
    const auto r = Run({"grep", "--json", "--property", "DataField", "Customer"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const auto hit = nlohmann::json::parse(line);
    EXPECT_EQ(hit["itemId"], 10);
    EXPECT_EQ(hit["folderId"], 2);
    EXPECT_EQ(hit["path"], "Sales/Monthly/Orders");
    EXPECT_EQ(hit["line"], 5);
    EXPECT_EQ(hit["object"], "ppReport1.ppDetailBand1.ppDBText3");
    EXPECT_EQ(hit["property"], "DataField");
    EXPECT_EQ(hit["value"], "'Customer'");
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_P(SearchCommandsTest, WhatCannotBeReadIsNamedAndTheRestIsSearched) {
    Item(12, 0, "Cut", "TPF0\x0AppReport1");
    const auto r = Run({"grep", "Cost"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Sales/Costs:4:     DataField = 'Cost'\nSales/Costs:5:     DataPipeline = plCosts\n");
    EXPECT_EQ(r.err.rfind("vuzazuz: Cut: ", 0), 0U) << r.err;
    EXPECT_NE(r.err.find("3 reports: 2 hits in 1 report, 1 report not read"), std::string::npos) << r.err;

    const auto folder = Run({"grep", "--folder", "77", "x"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "vuzazuz: no such folder: 77\n");
    const auto regex = Run({"grep", "-E", "("});
    EXPECT_EQ(regex.status, 2);
    EXPECT_NE(regex.err.find("does not compile"), std::string::npos) << regex.err;
}

TEST_P(SearchCommandsTest, UsesPrintsEachReportsPipelinesFieldsSqlAndSubReports) {
    const auto r = Run({"uses"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Sales/Costs (item 11)\n"
              "  pipeline plCosts: Cost\n"
              "Sales/Monthly/Orders (item 10)\n"
              "  pipeline plOrders: Customer\n"
              "  pipeline plLines: Qty\n"
              "  SQL of ppReport1.TdaSQL (SQL.Strings):\n"
              "    SELECT Customer\n"
              "    FROM orders\n"
              "  sub-report ppReport1.ppDetailBand1.ppSubReport1 (TppSubReport)\n");
    EXPECT_EQ(r.err, "read 2 reports\n");

    const auto json = Run({"uses", "--item", "10", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["path"], "Sales/Monthly/Orders");
    EXPECT_EQ(report["pipelines"][1]["name"], "plLines");
    EXPECT_EQ(report["pipelines"][1]["fields"][0], "Qty");
    EXPECT_EQ(report["sql"][0]["text"], "SELECT Customer\nFROM orders");
    EXPECT_EQ(report["subReports"][0]["object"], "ppReport1.ppDetailBand1.ppSubReport1");
}

TEST_P(SearchCommandsTest, UsesAnswersWhichReportsUseAPipelineOrAField) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"uses", "--pipeline", "PLLINES"},
         "Sales/Monthly/Orders: ppReport1.ppDetailBand1.ppSubReport1.ppChildReport1 (plLines)\n"
         "Sales/Monthly/Orders: ppReport1.ppDetailBand1.ppSubReport1.ppChildReport1.ppDBText4 "
         "(plLines.Qty)\n"},
        {{"uses", "--field", "customer"},
         "Sales/Monthly/Orders: ppReport1.ppDetailBand1.ppDBText3 (plOrders.Customer)\n"},
        {{"uses", "--pipeline", "plCosts", "--field", "Cost"},
         "Sales/Costs: ppReport1.ppDBText1 (plCosts.Cost)\n"},
        {{"uses", "--pipeline", "plCosts", "--field", "Customer"}, ""},
        {{"uses", "--folder", "2", "--field", "Cost"}, ""},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    }
    EXPECT_EQ(Run({"uses", "--field", "Cost"}).err, "read 2 reports: 1 report uses it\n");
    EXPECT_EQ(Run({"uses", "--field", "a", "--field", "b"}).status, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchCommandsTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

// The explorer's other column names come through --field NAME=COLUMN beside the field asked for.
TEST(SearchCommandsLayout, OtherColumnNamesBesideTheFieldAskedFor) {
    const testing::TestDatabase db(Engine::SQLite);
    ASSERT_EQ(RunVuzazuz({"init", "--db", db.Url(), "--field", "item.Name=ReportName"}).status, 0);
    {
        ado::TADOConnection c(db.Url());
        ado::TADOQuery q(&c);
        q.SQL().Add(
            "INSERT INTO RBITEM (FolderId, ReportName, Size, ItemType, Template) VALUES (0, 'Costs', 0, 1, "
            ":T)");
        q.ParamByName("T").DataType = ado::TFieldType::ftBlob;
        q.ParamByName("T").Value = rtl::Variant::FromBytes(kCosts);
        (void)q.ExecSQL();
    }
    const auto uses =
        RunVuzazuz({"uses", "--db", db.Url(), "--field", "item.Name=ReportName", "--field", "COST"});
    EXPECT_EQ(uses.status, 0) << uses.err;
    EXPECT_EQ(uses.out, "Costs: ppReport1.ppDBText1 (plCosts.Cost)\n");
    const auto grep = RunVuzazuz({"grep", "--db", db.Url(), "--field", "item.Name=ReportName", "-l", "Cost"});
    EXPECT_EQ(grep.status, 0) << grep.err;
    EXPECT_EQ(grep.out, "Costs\n");
}

}  // namespace
}  // namespace vuzazuz
