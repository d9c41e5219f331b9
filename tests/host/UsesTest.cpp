// What a report uses, read from its object tree in either form: pipelines and the fields read from
// each, SQL texts, sub-reports; the reverse question; and a run over a database on every engine.
#include "host/Uses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "host/Session.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"
#include "support/TestDatabase.h"

namespace vuzazuz::host {
namespace {

using testing::Engine;

const char* const kReport =
    "object ppReport1: TppReport\r\n"
    "  DataPipeline = plOrders\r\n"
    "  Template.DatabaseSettings.DataPipeline = plItem\r\n"
    "  object ppDetailBand1: TppDetailBand\r\n"
    "    object ppDBText1: TppDBText\r\n"
    "      DataField = 'Customer'\r\n"  // the report's pipeline: its own names none
    "    end\r\n"
    "    object ppDBText2: TppDBText\r\n"
    "      DataField = 'NAME'\r\n"
    "      DataPipeline = plCustomers\r\n"
    "    end\r\n"
    "    object ppDBText3: TppDBText\r\n"
    "      DataField = 'customer'\r\n"  // read once already, in other letters
    "      DataPipelineName = 'plOrders'\r\n"
    "    end\r\n"
    "    object ppSub: TppSubReport\r\n"
    "      object ppChildReport1: TppChildReport\r\n"
    "        DataPipeline = plLines\r\n"
    "        object ppDBText4: TppDBText\r\n"
    "          DataField = 'Qty'\r\n"  // the child report's pipeline
    "        end\r\n"
    "      end\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object TdaDataModule\r\n"
    "    object TdaSQL\r\n"
    "      AllowEditSQL = True\r\n"
    "      SQLText.Strings = (\r\n"
    "        'SELECT *'\r\n"
    "        'FROM orders')\r\n"
    "    end\r\n"
    "    object qryLines: TADOQuery\r\n"
    "      CommandText = 'select * from lines'\r\n"
    "      SQL.Strings = ()\r\n"  // empty: no SQL
    "    end\r\n"
    "  end\r\n"
    "end\r\n";

std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

// Each pipeline as "NAME: FIELD, FIELD".
std::vector<std::string> Pipelines(const ReportUses& uses) {
    std::vector<std::string> out;
    for (const PipelineUse& p : uses.pipelines) {
        std::string line = p.name + ":";
        for (const std::string& f : p.fields) {
            line += " " + f;
        }
        out.push_back(line);
    }
    return out;
}

TEST(ReadUses, PipelinesFieldsSqlAndSubReportsOfEitherForm) {
    for (const bool binary : {false, true}) {
        StoredTemplate stored(binary ? Binary(kReport) : std::string(kReport));
        const ReportUses uses = ReadUses(stored);
        EXPECT_EQ(Pipelines(uses),
                  (std::vector<std::string>{"plOrders: Customer", "plCustomers: NAME", "plLines: Qty"}))
            << (binary ? "binary" : "text");
        ASSERT_EQ(uses.sql.size(), 2U);
        EXPECT_EQ(uses.sql[0].objectPath, "ppReport1.TdaDataModule.TdaSQL");
        EXPECT_EQ(uses.sql[0].property, "SQLText.Strings");
        EXPECT_EQ(uses.sql[0].lines, (std::vector<std::string>{"SELECT *", "FROM orders"}));
        EXPECT_EQ(uses.sql[1].objectPath, "ppReport1.TdaDataModule.qryLines");
        EXPECT_EQ(uses.sql[1].lines, (std::vector<std::string>{"select * from lines"}));
        ASSERT_EQ(uses.subReports.size(), 1U);
        EXPECT_EQ(uses.subReports[0].objectPath, "ppReport1.ppDetailBand1.ppSub");
        EXPECT_EQ(uses.subReports[0].className, "TppSubReport");
    }
}

TEST(ReadUses, TheReverseQuestionFindsTheObjects) {
    StoredTemplate stored{std::string(kReport)};
    const ReportUses uses = ReadUses(stored);
    const struct {
        std::optional<std::string> pipeline;
        std::optional<std::string> field;
        std::vector<std::string> objects;
    } cases[] = {
        {"PLORDERS",
         std::nullopt,
         {"ppReport1", "ppReport1.ppDetailBand1.ppDBText1", "ppReport1.ppDetailBand1.ppDBText3"}},
        {std::nullopt,
         "customer",
         {"ppReport1.ppDetailBand1.ppDBText1", "ppReport1.ppDetailBand1.ppDBText3"}},
        {"plLines", "Qty", {"ppReport1.ppDetailBand1.ppSub.ppChildReport1.ppDBText4"}},
        {"plCustomers", "Customer", {}},
        {"plItem", std::nullopt, {}},  // the template's storage names no data
    };
    for (const auto& c : cases) {
        std::vector<std::string> found;
        for (const ObjectUse* object : Matching(uses, {c.pipeline, c.field})) {
            found.push_back(object->objectPath);
        }
        EXPECT_EQ(found, c.objects) << c.pipeline.value_or("-") << " " << c.field.value_or("-");
    }
}

std::string CorpusFile(const std::string& name) {
    std::ifstream in(std::filesystem::path(VUZAZUZ_CORPUS_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real templates: sub-reports with child reports of their own pipeline, and a query's SQL.
TEST(ReadUses, RealTemplates) {
    StoredTemplate orcamento(CorpusFile("text/helpstore__Fontes__rptOrcamento.rtm"));
    ASSERT_FALSE(orcamento.Bytes().empty());
    const ReportUses a = ReadUses(orcamento);
    ASSERT_FALSE(a.pipelines.empty());
    EXPECT_EQ(a.pipelines[0].name, "ppOrcamento");
    const std::vector<std::string>& fields = a.pipelines[0].fields;
    EXPECT_NE(std::find(fields.begin(), fields.end(), "OFC_TOTAL"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "CLIENTE"), fields.end());
    ASSERT_GE(a.subReports.size(), 2U);
    EXPECT_EQ(a.subReports[0].objectPath, "rptOrcamento.ppTitleBand12.SubRegiao");

    StoredTemplate orders(CorpusFile("text/marciowb__Meus-Projetos__rbItemMB_0x19000.rtm"));
    const ReportUses b = ReadUses(orders);
    ASSERT_FALSE(b.pipelines.empty());
    EXPECT_EQ(b.pipelines[0].name, "Orders");
    ASSERT_FALSE(b.sql.empty());
    EXPECT_EQ(b.sql[0].property, "SQLText.Strings");
    EXPECT_EQ(b.sql[0].lines.front(), "SELECT orders.AmountPaid, orders.CustNo, ");
    EXPECT_EQ(b.sql[0].lines.back(), "WHERE ( orders.ShipDate > '01/01/1988 00:00:00' )");
}

TEST(ReadUses, ATemplateThatDoesNotReadRaisesAndAnEmptyOneUsesNothing) {
    StoredTemplate broken{std::string("object A: TA\r\n  DataField = \r\n")};
    EXPECT_THROW((void)ReadUses(broken), rtl::EParserError);
    StoredTemplate cut{std::string("TPF0\x07TppRep")};
    EXPECT_THROW((void)ReadUses(cut), rtl::EReadError);
    StoredTemplate empty{std::string()};
    EXPECT_TRUE(ReadUses(empty).Empty());
}

class UsesDatabaseTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        setup_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup_), 2);
        setup_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (1, 'Sales', 0)");
        Item(10, 1, "Orders", Binary(kReport));
        Item(11, 0, "Plain", "object ppReport1: TppReport\r\n  DataPipeline = plCustomers\r\nend\r\n");
        Item(12, 1, "Broken", "object ppReport1: TppReport\r\n");
        session_.Open(db_->Url(), ado::TOpenMode::omReadOnly);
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
    // "PATH: pipeline, pipeline" per report told, or "PATH: object, object" with a query.
    std::vector<std::string> Run(const ScanScope& scope, const UsesQuery& query,
                                 UsesSummary* summary = nullptr) {
        std::vector<std::string> told;
        UsesObserver observer;
        observer.report = [&](const ScannedReport& report, const ReportUses& uses,
                              const std::vector<const ObjectUse*>& matching) {
            std::string line = report.Path() + ":";
            if (query.Empty()) {
                for (const PipelineUse& p : uses.pipelines) {
                    line += " " + p.name;
                }
            }
            for (const ObjectUse* object : matching) {
                line += " " + object->objectPath;
            }
            told.push_back(line);
        };
        observer.failed = [&](const ScannedReport& report, const std::string&) {
            told.push_back(report.Path() + " failed");
        };
        const UsesSummary done = Uses(session_.Component(), scope, query, observer);
        if (summary != nullptr) {
            *summary = done;
        }
        return told;
    }

    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> setup_;
    Session session_;
};

TEST_P(UsesDatabaseTest, EachReportWithWhatItUses) {
    UsesSummary summary;
    EXPECT_EQ(Run({}, {}, &summary),
              (std::vector<std::string>{"Plain: plCustomers", "Sales/Orders: plOrders plCustomers plLines",
                                        "Sales/Broken failed"}));
    EXPECT_EQ(summary.reports, 3);
    EXPECT_EQ(summary.failures, 1);
    EXPECT_EQ(Run({10, std::nullopt}, {}),
              (std::vector<std::string>{"Sales/Orders: plOrders plCustomers plLines"}));
}

TEST_P(UsesDatabaseTest, TheReportsThatUseAPipelineOrAField) {
    EXPECT_EQ(Run({}, {"plcustomers", std::nullopt}),
              (std::vector<std::string>{"Plain: ppReport1", "Sales/Orders: ppReport1.ppDetailBand1.ppDBText2",
                                        "Sales/Broken failed"}));
    UsesSummary summary;
    EXPECT_EQ(
        Run({std::nullopt, 1}, {std::nullopt, "Qty"}, &summary),
        (std::vector<std::string>{"Sales/Orders: ppReport1.ppDetailBand1.ppSub.ppChildReport1.ppDBText4",
                                  "Sales/Broken failed"}));
    EXPECT_EQ(summary.matched, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, UsesDatabaseTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
