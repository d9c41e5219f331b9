/*
 * Checks the string list, the line splitting, the memory, string and file streams and the variant
 * conversions of the rtl library. The line tests tie several routes together: TLineCursor and
 * SplitLines must cut a text alike, and CrLfLines must give what SetText followed by Text gives.
 * In the memory stream test the position left by one step is where the next begins, so its steps
 * can't be reordered. The last test draws its texts from a fixed seed, which makes a failing round
 * repeatable.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

namespace rtl {
namespace {

TEST(Strings, TextSplitsAtEveryKindOfLineBreakAndJoinsWithCrLf) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A break ends a line instead of opening another: "a\n\n" holds "a" and one empty line, and a
    // closing CR LF adds nothing.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"a\n\n", {"a", ""}},
        {"ab\0cd", {"ab"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(list.Lines(), c.lines) << c.text;
    }
    TStringList list;
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(list.Text(), "a\r\nb\r\n");
}

// The cursor cuts lines as SetText does, as views into the text, and says where the next one begins.
TEST(Strings, LineCursorWalksTheLinesInPlaceAndSaysWhereTheNextBegins) {
    // The explicit length carries the text past its NUL, where the bare literal would end. The
    // walk stops on that NUL, so the last position is 11, its own index.
    const std::string text("ab\r\ncd\ne\r\rf\0gh", 15);
    TLineCursor cursor(text);
    std::vector<std::pair<std::string, std::size_t>> seen;
    for (std::string_view line; cursor.Next(line);) {
        // An empty view has no byte to place, so it is let through; the others must point into
        // text and not into a copy.
        EXPECT_TRUE(line.empty() || (line.data() >= text.data() && line.data() < text.data() + text.size()));
        seen.emplace_back(std::string(line), cursor.Position());
    }
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"ab", 4}, {"cd", 7}, {"e", 9}, {"", 10}, {"f", 11}};
    EXPECT_EQ(seen, expected);
    std::string_view line;
    EXPECT_FALSE(cursor.Next(line));
    EXPECT_EQ(SplitLines(text), (std::vector<std::string>{"ab", "cd", "e", "", "f"}));
}

TEST(Strings, IndexOfIgnoresCaseUnlessAsked) {
    TStringList list;
    list.Add("Alpha");
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    list.CaseSensitive = true;
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
    EXPECT_THROW((void)list[3], EArgumentError);
}

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
    TMemoryStream m;
    m.WriteString("hello");
    EXPECT_EQ(m.Size(), 5);
    m.SetPosition(1);
    char b[3];
    EXPECT_EQ(m.Read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "ell");
    // The first read left the position at 4 of 5, so one byte remains: Read answers the short
    // count, where ReadBuffer raises.
    EXPECT_EQ(m.Read(b, 3), 1);
    EXPECT_THROW(m.ReadBuffer(b, 1), EReadError);
    m.SetPosition(7);  // writing past the end fills the gap
    m.WriteString("!");
    EXPECT_EQ(m.Size(), 8);
    TStringStream s;
    // A count of 0 copies the whole source from its start, although m stands at its end after the
    // write.
    s.CopyFrom(m, 0);
    EXPECT_EQ(s.DataString(), std::string("hello\0\0!", 8));
    // Over the last bytes and beyond, then appended at the end.
    m.SetPosition(6);
    // Bytes 6 and 7 are overwritten and byte 8 is new, which makes 9; the long string then brings
    // the size to 100009.
    m.WriteString("xyz");
    m.WriteString(std::string(100000, 'a'));
    EXPECT_EQ(m.Size(), 100009);
    EXPECT_EQ(m.View().substr(0, 10), std::string_view("hello\0xyza", 10));
    EXPECT_EQ(m.View().find_first_not_of('a', 9), std::string_view::npos);
}

TEST(Streams, FileStreamErrorsNameTheFile) {
    const std::string dir = ::testing::TempDir() + "/rtl-streams";
    std::filesystem::create_directories(dir);
    try {
        TFileStream f(dir + "/missing", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
    }
    EXPECT_THROW(TFileStream(dir, fmOpenReadWrite), EFOpenError);  // a directory is no file
    EXPECT_THROW(TFileStream(dir + "/no/such/dir/x", fmCreate), EFCreateError);
}

TEST(Variants, ConversionsAndNull) {
    EXPECT_TRUE(Null() == Null());
    EXPECT_FALSE(Variant(0) == Null());
    EXPECT_EQ(Variant(17).AsInteger(), 17);
    EXPECT_EQ(Variant("17").AsInteger(), 17);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // halves go to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_THROW((void)Null().AsInteger(), EVariantTypeCastError);
    EXPECT_THROW((void)Variant("abc").AsInteger(), EVariantTypeCastError);
    // Cut to its low 32 bits this value would be 0, so a silent truncation would look like a valid
    // answer.
    EXPECT_THROW((void)Variant(std::int64_t{1} << 40).AsInteger(), EVariantTypeCastError);
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_EQ(Variant::FromDateTime(2.5).VarType(), TVarType::varDate);
    EXPECT_EQ(Variant::FromDateTime(2.5).AsDouble(), 2.5);
}

}  // namespace
}  // namespace rtl

namespace rtl {
namespace {

// The one-pass line form must agree with splitting into lines and joining them, for every mix of
// breaks at every position (the fast check works sixteen bytes at a time).
TEST(Strings, CrLfLinesAgreesWithSplitAndJoin) {
    const char alphabet[] = {'a', '\r', '\n', '\0', 'b'};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // The unsigned product wraps modulo 2^32. The low bits of such a generator repeat after
        // short periods, so the upper sixteen are used.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text(next() % 70, 'x');
        for (char& c : text) {
            const auto r = next() % 100;
            // Values 80 to 99 spread evenly over the alphabet, 4 in 100 for each entry: 81 % 5 is
            // 1, a CR.
            c = r < 80 ? 'a' : alphabet[r % 5];
        }
        if (round % 3 == 0) {
            text =
                CrLfLines(std::string_view(text));  // well-formed ones, often long enough for the fast path
        }
        TStringList list;
        list.SetText(text);
        const std::string expected = list.Text();
        EXPECT_EQ(CrLfLines(std::string_view(text)), expected);
        EXPECT_EQ(CrLfLines(std::string(text)), expected);
        // A text is in line form exactly when the round trip changes nothing, so one whose last
        // line has no break is not.
        EXPECT_EQ(IsCrLfLines(text), text == expected) << round;
    }
    EXPECT_TRUE(IsCrLfLines(""));
    // The lone break stands at index 40, past two whole blocks of sixteen, and the text ends in CR
    // LF so that nothing else can cause the refusal.
    EXPECT_FALSE(IsCrLfLines(std::string(40, 'a') + "\n" + std::string(40, 'a') + "\r\n"));
    EXPECT_FALSE(IsCrLfLines(std::string(40, 'a') + "\r" + std::string(40, 'a') + "\r\n"));
    EXPECT_FALSE(IsCrLfLines(std::string(40, 'a') + std::string(1, '\0') + "\r\n"));
}

}  // namespace
}  // namespace rtl
