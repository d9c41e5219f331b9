// Search in templates: what a pattern matches, the hits of one template (lines, or the values of a
// property with their object paths), and a search of a database's reports on every engine.
#include "host/Search.h"

#include <gtest/gtest.h>
#include <locale.h>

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

// A report with a pipeline, two data fields (one in a collection item), a list of SQL lines.
const char* const kOrders =
    "object ppReport1: TppReport\r\n"
    "  DataPipeline = plOrders\r\n"
    "  object ppDetailBand1: TppDetailBand\r\n"
    "    object ppDBText3: TppDBText\r\n"
    "      DataField = 'Customer'\r\n"
    "      DataPipeline = plOrders\r\n"
    "    end\r\n"
    "    object ppDBText4: TppDBText\r\n"
    "      DataField = 'Amount'\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object TdaSQL\r\n"
    "    SQL.Strings = (\r\n"
    "      'SELECT Customer, Amount'\r\n"
    "      'FROM orders')\r\n"
    "    Columns = <\r\n"
    "      item\r\n"
    "        DataField = 'CustomerNo'\r\n"
    "      end>\r\n"
    "  end\r\n"
    "end\r\n";

// Turns the text form of a template into the bytes of its binary form, so that a test can store
// one report both ways and expect the same hits from each.
std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

// Gathers the hits in the order SearchText tells them. The pattern is compiled here from the same
// options that go to SearchText, which still needs them for the property to look in. A pattern
// that does not compile, or a text that does not parse, raises out of this helper, and the tests
// of failures count on that.
std::vector<SearchHit> HitsIn(std::string_view text, const SearchOptions& options) {
    std::vector<SearchHit> hits;
    const TextPattern pattern(options.pattern, options.regex, options.ignoreCase);
    SearchText(text, pattern, options, [&](const SearchHit& hit) { hits.push_back(hit); });
    return hits;
}

TEST(TextPattern, FixedStringsAndRegularExpressionsWithAndWithoutCase) {
    // Each row changes little from one near it, so a failure points at one rule. "a.b" finds
    // nothing in "axb" as a fixed string and finds it as an expression. The Müller rows show that
    // letter case is folded beyond ASCII, and the last row that an empty pattern holds in a text.
    const struct {
        const char* pattern;
        bool regex;
        bool ignoreCase;
        const char* text;
        bool matches;
    } cases[] = {
        {"Customer", false, false, "  DataField = 'Customer'", true},
        {"customer", false, false, "  DataField = 'Customer'", false},
        {"customer", false, true, "  DataField = 'CUSTOMER'", true},
        {"a.b", false, false, "axb", false},  // a fixed string: the point is a point
        {"a.b", false, false, "xa.by", true},
        {"a.b", true, false, "axb", true},
        {"^Cust.*er$", true, false, "Customer", true},
        {"^cust", true, true, "Customer", true},
        {"^cust", true, false, "Customer", false},
        {"(Amount|Total)$", true, false, "SELECT Total", true},
        {"Müller", false, true, "Name = 'MÜLLER'", true},
        {"Müller", false, false, "Name = 'MÜLLER'", false},
        {"", false, false, "anything", true},
    };
    for (const auto& c : cases) {
        const TextPattern pattern(c.pattern, c.regex, c.ignoreCase);
        // The message carries the flags, as the same pattern stands in several rows and would not
        // tell them apart.
        EXPECT_EQ(pattern.Matches(c.text), c.matches)
            << c.pattern << (c.regex ? " (regex)" : "") << (c.ignoreCase ? " (-i)" : "") << " in " << c.text;
    }
}

// In a UTF-8 locale a point is one character of the text, also one written in several bytes (an
// ASCII text is matched byte by byte, which comes to the same).
TEST(TextPattern, ARegularExpressionReadsTheCharactersOfTheLocale) {
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
    // An ASSERT leaves the test here, before uselocale has changed anything, so there is nothing
    // to put back on this path.
    ASSERT_NE(utf8, nullptr);
    const locale_t old = uselocale(utf8);
    for (const bool ignoreCase : {false, true}) {
        // Both points have work to do: in "MÜLLER ß" the first must take Ü and the last ß, each
        // two bytes in UTF-8. Matched byte by byte, the first point would take half of the Ü and
        // LLER would not follow. "MLLER x" fails because a point needs a character, not none.
        const TextPattern pattern("^M.LLER .$", true, ignoreCase);
        EXPECT_TRUE(pattern.Matches("MÜLLER ß"));
        EXPECT_TRUE(pattern.Matches("MULLER x"));
        EXPECT_FALSE(pattern.Matches("MLLER x"));
        EXPECT_EQ(pattern.Matches("muller x"), ignoreCase);
    }
    (void)uselocale(old);
    // A locale may be freed only once no thread uses it, so the old one is set again first. The
    // checks above are EXPECTs, which do not leave the test, so a failed one still gets here.
    freelocale(utf8);
}

TEST(TextPattern, ARegularExpressionThatDoesNotCompileIsNamed) {
    try {
        // The constructor compiles the expression, so a bad pattern is refused before there is a
        // text to search.
        const TextPattern pattern("(unclosed", true, false);
        ADD_FAILURE() << "compiled";
    } catch (const rtl::EArgumentError& e) {
        EXPECT_NE(e.Message().find("\"(unclosed\""), std::string::npos) << e.Message();
    }
}

TEST(SearchText, LinesAreNumberedAsTheEditorShowsThem) {
    SearchOptions options;
    options.pattern = "Amount";
    const std::vector<SearchHit> hits = HitsIn(kOrders, options);
    ASSERT_EQ(hits.size(), 2U);
    EXPECT_EQ(hits[0].line, 9);
    EXPECT_EQ(hits[0].text, "      DataField = 'Amount'");
    EXPECT_EQ(hits[1].line, 14);
    // Lone LF and CR end lines as they do in the editor's memo.
    EXPECT_EQ(HitsIn("object A: T\nP = 1\rQ = 'Amount'\nend\n", options).at(0).line, 3);
}

// However a pattern is looked for in the whole text (ahead of the lines, or line by line where hits
// come close together or an anchor ties it to lines), the lines found are those that match alone.
TEST(SearchText, TheLinesFoundAreTheLinesThatMatch) {
    std::string dense;
    for (int i = 0; i < 60; ++i) {
        dense += "  Field" + std::to_string(i) + (i % 3 == 0 ? " = 'Amount'" : " = 1") + "\r\n";
    }
    const std::string texts[] = {kOrders, dense, "a Amount\rb\r\nAmount c\nend", std::string("x\0Amount", 8)};
    const struct {
        const char* pattern;
        bool regex;
        bool ignoreCase;
    } patterns[] = {
        {"Amount", false, false}, {"amount", false, true},        {"Amo(u|n)nt", true, false},
        {"^Amount", true, false}, {"Amount'?$", true, false},     {"^ +'(SELECT|FROM)", true, false},
        {"AMOUNT.*", true, true}, {"Field[0-9]*0 ", true, false},
    };
    for (const std::string& text : texts) {
        const std::vector<std::string> lines = rtl::SplitLines(text);
        for (const auto& p : patterns) {
            const TextPattern pattern(p.pattern, p.regex, p.ignoreCase);
            // The expectation is worked out the slow way, each line matched alone, so it owes
            // nothing to how SearchText goes through the whole text. The index i counts from 0 and
            // hits from 1, hence the added one.
            std::vector<int> expected;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (pattern.Matches(lines[i])) {
                    expected.push_back(static_cast<int>(i) + 1);
                }
            }
            SearchOptions options;
            options.pattern = p.pattern;
            options.regex = p.regex;
            options.ignoreCase = p.ignoreCase;
            std::vector<int> found;
            for (const SearchHit& hit : HitsIn(text, options)) {
                found.push_back(hit.line);
                // at() throws if a hit names a line beyond the text, where an index would read
                // past the vector.
                EXPECT_EQ(hit.text, lines.at(static_cast<std::size_t>(hit.line - 1)));
            }
            EXPECT_EQ(found, expected) << p.pattern << " in " << ::testing::PrintToString(text.substr(0, 40));
        }
    }
}

TEST(SearchText, APropertyIsMatchedByItsValueAndNamedByItsObjectPath) {
    struct Case {
        const char* property;
        const char* pattern;
        bool regex;
        std::vector<std::string> found;  // "line: path.property = value"
    };
    const Case cases[] = {
        {"DataField",
         "Cust",
         false,
         {"5: ppReport1.ppDetailBand1.ppDBText3.DataField = 'Customer'",
          "18: ppReport1.TdaSQL.Columns[0].DataField = 'CustomerNo'"}},
        // The value as the user means it, without its quotes.
        {"datafield", "^Customer$", true, {"5: ppReport1.ppDetailBand1.ppDBText3.DataField = 'Customer'"}},
        {"DataPipeline",
         "plOrders",
         false,
         {"2: ppReport1.DataPipeline = plOrders",
          "6: ppReport1.ppDetailBand1.ppDBText3.DataPipeline = plOrders"}},
        {"SQL.Strings", "FROM", false, {"15: ppReport1.TdaSQL.SQL.Strings[1] = 'FROM orders'"}},
        // A property of another name holds the text, but is not the one asked for.
        {"Caption", "Customer", false, {}},
    };
    for (const Case& c : cases) {
        SearchOptions options;
        options.pattern = c.pattern;
        options.regex = c.regex;
        options.property = c.property;
        std::vector<std::string> found;
        for (const SearchHit& hit : HitsIn(kOrders, options)) {
            found.push_back(std::to_string(hit.line) + ": " + hit.objectPath + "." + hit.property + " = " +
                            hit.value);
        }
        EXPECT_EQ(found, c.found) << c.property << " " << c.pattern;
    }
}

TEST(SearchText, APropertySearchOfATextThatDoesNotParseRaisesWithTheLine) {
    SearchOptions options;
    options.pattern = "x";
    options.property = "Caption";
    try {
        (void)HitsIn("object A: TA\r\n  Caption = =\r\nend\r\n", options);
        ADD_FAILURE() << "parsed";
    } catch (const rtl::EParserError& e) {
        ASSERT_TRUE(e.Position().has_value()) << e.Message();
        EXPECT_EQ(e.Position()->line, 2U) << e.Message();
    }
}

TEST(NameMatches, HoldsTheTextLetterCaseAside) {
    EXPECT_TRUE(NameMatches("Monthly Sales", "sales"));
    EXPECT_TRUE(NameMatches("Monthly Sales", ""));
    EXPECT_TRUE(NameMatches("Übersicht", "üBER"));
    EXPECT_FALSE(NameMatches("Monthly Sales", "costs"));
}

class SearchDatabaseTest : public ::testing::TestWithParam<Engine> {
  protected:
    // The skip returns from SetUp at once, leaving the pointers null; gtest then does not run the
    // test body. The reports are spread over the root, nested folders and the recycle bin, and are
    // written through setup_, so the session under test can be opened read-only at the end.
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        setup_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup_), 2);
        Folder(1, "Sales", 0);
        Folder(2, "Monthly", 1);
        Folder(3, "Costs", 0);
        Item(10, 2, "Orders", Binary(kOrders));  // binary: converted on the fly
        Item(11, 0, "Top", kOrders);
        Item(12, 3, "Other", "object ppReport1: TppReport\r\n  Caption = 'Nothing'\r\nend\r\n");
        Item(13, -1, "Binned", kOrders);
        // The byte after TPF0 is a length of 10, and only the nine characters of ppReport1 follow,
        // so the reader runs out of input.
        Item(14, 1, "Broken", "TPF0\x0AppReport1");  // a binary form cut short
        Item(15, 1, "Empty", "");
        session_.Open(db_->Url(), ado::TOpenMode::omReadOnly);
    }

    void Folder(int id, const std::string& name, int parent) {
        setup_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (" + std::to_string(id) +
                        ", '" + name + "', " + std::to_string(parent) + ")");
    }
    // The template goes in as a blob parameter because it may hold binary bytes, which a quoted
    // SQL text could not carry on every engine. Size is stored as 0 for each report while hits are
    // still expected, so the search must not take that column as a sign of an empty template.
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

    // "path:line: text" of each hit, and "path failed" for each template that could not be read, in
    // the order told; the reasons go to reasons_.
    std::vector<std::string> Run(const ScanScope& scope, const SearchOptions& options,
                                 SearchSummary* summary = nullptr) {
        // Hits and failures go into one list so that a test can check their order among each
        // other. The callbacks hold references to locals, which is enough because Search has
        // returned before they go.
        std::vector<std::string> told;
        SearchObserver observer;
        observer.hit = [&](const ScannedReport& report, const SearchHit& hit) {
            told.push_back(
                report.Path() + ":" + std::to_string(hit.line) + ": " +
                (options.property ? hit.objectPath + "." + hit.property + " = " + hit.value : hit.text));
        };
        observer.failed = [&](const ScannedReport& report, const std::string& reason) {
            told.push_back(report.Path() + " failed");
            reasons_.push_back(reason);
        };
        const SearchSummary done = Search(session_.Component(), scope, options, observer);
        if (summary != nullptr) {
            *summary = done;
        }
        return told;
    }

    std::vector<std::string> reasons_;
    // Members are destroyed from the last to the first, so the session and the setup connection
    // close before the database they are connected to goes. Keep db_ ahead of both.
    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> setup_;
    Session session_;
};

TEST_P(SearchDatabaseTest, EveryReportInTheListingsOrderWithItsFolderPath) {
    SearchOptions options;
    // The quotes belong to the pattern: they leave out 'CustomerNo' and the SELECT line, so each
    // copy of kOrders gives one hit.
    options.pattern = "'Customer'";
    SearchSummary summary;
    const std::vector<std::string> told = Run({}, options, &summary);
    // The cut binary form is told with its reason, and the search goes on.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Top:5:       DataField = 'Customer'",
                        "Sales/Broken failed",
                        "Sales/Monthly/Orders:5:       DataField = 'Customer'",
                        "(recycle bin)/Binned:5:       DataField = 'Customer'",
                    }));
    ASSERT_EQ(reasons_.size(), 1U);
    EXPECT_NE(reasons_[0].find("offset"), std::string::npos) << reasons_[0];
    // All six stored reports are counted, the one that failed and the empty one too; only three of
    // them matched.
    EXPECT_EQ(summary.reports, 6);
    EXPECT_EQ(summary.matched, 3);
    EXPECT_EQ(summary.hits, 3);
    EXPECT_EQ(summary.failures, 1);
}

TEST_P(SearchDatabaseTest, AFolderTakesTheFoldersBelowItAndAnItemItself) {
    SearchOptions options;
    options.pattern = "Customer";
    options.property = "DataField";
    options.firstHitOnly = true;
    EXPECT_EQ(
        Run({std::nullopt, 1}, options),
        (std::vector<std::string>{"Sales/Broken failed",
                                  "Sales/Monthly/Orders:5: ppReport1.ppDetailBand1.ppDBText3.DataField = "
                                  "'Customer'"}))
        << "the binary template, converted, is read as its tree";
    EXPECT_EQ(
        Run({std::nullopt, -1}, options),
        (std::vector<std::string>{"(recycle bin)/Binned:5: ppReport1.ppDetailBand1.ppDBText3.DataField = "
                                  "'Customer'"}));
    EXPECT_EQ(Run({11, std::nullopt}, options),
              (std::vector<std::string>{"Top:5: ppReport1.ppDetailBand1.ppDBText3.DataField = 'Customer'"}));
    // From here the options search lines again, as no property is set. Folder 0 is the root, from
    // which both Sales and Costs are reached.
    options.pattern = "Nothing";
    options.property.reset();
    EXPECT_EQ(Run({std::nullopt, 0}, options),
              (std::vector<std::string>{"Sales/Broken failed", "Costs/Other:2:   Caption = 'Nothing'"}));
}

TEST_P(SearchDatabaseTest, AScopeThatIsNotThereIsNamed) {
    SearchOptions options;
    options.pattern = "x";
    // The same number is tried as a folder and then as an item, and either way the message has to
    // name it.
    for (const ScanScope& scope : {ScanScope{std::nullopt, 99}, ScanScope{99, std::nullopt}}) {
        try {
            (void)Run(scope, options);
            ADD_FAILURE() << "searched";
        } catch (const rtl::EInvalidOperation& e) {
            EXPECT_NE(e.Message().find("99"), std::string::npos) << e.Message();
        }
    }
}

TEST_P(SearchDatabaseTest, AStopEndsTheSearchBeforeTheNextReport) {
    SearchOptions options;
    options.pattern = "object";
    int asked = 0;
    SearchObserver observer;
    // The answers are no, no, yes, so two reports are searched and the third is not begun. The hit
    // and failed callbacks stay unset, although Top holds the word and Broken cannot be read: an
    // observer may leave out what it does not need.
    observer.stopRequested = [&] { return ++asked > 2; };
    const SearchSummary summary = Search(session_.Component(), {}, options, observer);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.reports, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchDatabaseTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
