// The unified diff: known hunks for small texts, and for many texts an edit that turns the first
// into the second and is as short as the longest common subsequence allows.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/UnifiedDiff.h"

namespace vuzazuz::host {
namespace {

// "1\n2\n...\nN\n", with the lines given replaced.
std::string Numbered(int count, const std::vector<std::pair<int, std::string>>& replaced = {}) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string line = std::to_string(i);
        // Numbered(3, {{2, "two"}}) gives "1\ntwo\n3\n". Of two entries for the same line the
        // later one wins, and an entry outside 1 to count has no effect.
        for (const auto& [at, with] : replaced) {
            if (at == i) {
                line = with;
            }
        }
        text += line + "\n";
    }
    return text;
}

// Applies the hunks of a unified diff to the lines of text; fails the test where a hunk's removed or
// kept lines are not what the text holds there.
std::vector<std::string> Apply(const std::string& text, const std::string& diff) {
    std::vector<std::string> in;
    for (const std::string_view line : SplitLines(text).lines) {
        in.emplace_back(line);
    }
    std::vector<std::string> out;
    std::size_t next = 0;  // the first line of in not yet taken
    std::istringstream lines(diff);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("@@ -")) {
            // stoul stops at the first character that is no digit: "@@ -2,7 +2,7 @@" gives 2.
            std::size_t start = std::stoul(line.substr(4));
            const std::size_t comma = line.find(',');
            const std::size_t plus = line.find(" +");
            // A comma before " +" belongs to the old range; one after it, or none, means the old
            // range is a single line. In "@@ -0,0 +1 @@" the count is 0, and the number then names
            // the line after which the hunk goes in, so it needs no step down to count from 0.
            const bool empty = comma < plus && std::stoul(line.substr(comma + 1)) == 0;
            start = empty ? start : start - 1;  // the first line the hunk takes, from 0
            // Hunks must come in order and may not overlap.
            EXPECT_GE(start, next) << line;
            for (; next < start && next < in.size(); ++next) {
                out.push_back(in[next]);
            }
        } else if (line.starts_with("+")) {
            out.push_back(line.substr(1));
        } else if (line.starts_with("-") || line.starts_with(" ")) {
            EXPECT_LT(next, in.size()) << line;
            if (next < in.size()) {
                EXPECT_EQ(in[next], line.substr(1));
                if (line.starts_with(" ")) {
                    out.push_back(in[next]);
                }
                ++next;
            }
        }
    }
    // What follows the last hunk is unchanged. With an empty diff this loop copies the whole text.
    for (; next < in.size(); ++next) {
        out.push_back(in[next]);
    }
    return out;
}

// A replaced line counts twice, once removed and once added.
std::size_t Changes(const std::vector<EditLine>& script) {
    std::size_t changes = 0;
    for (const EditLine& e : script) {
        changes += e.kind == EditKind::Kept ? 0 : 1;
    }
    return changes;
}

// l[i][j] is the length for the lines from i in a and from j in b. The extra row and column stay 0
// for an empty rest, and both loops run backwards because each cell needs its neighbours at i + 1
// and j + 1. The table grows with the product of both line counts, so this is for small texts.
std::size_t LongestCommon(const TextLines& a, const TextLines& b) {
    std::vector<std::vector<std::size_t>> l(a.lines.size() + 1, std::vector<std::size_t>(b.lines.size() + 1));
    for (std::size_t i = a.lines.size(); i-- > 0;) {
        for (std::size_t j = b.lines.size(); j-- > 0;) {
            l[i][j] = a.lines[i] == b.lines[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
        }
    }
    return l[0][0];
}

TEST(UnifiedDiff, KnownHunks) {
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        std::string diff;
    };
    const Case cases[] = {
        {"the same", Numbered(5), Numbered(5), ""},
        {"line breaks aside the same", "a\r\nb\r\n", "a\nb\r", ""},
        {"one line in the middle", Numbered(10, {{5, "five"}}), Numbered(10),
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-five\n+5\n 6\n 7\n 8\n"},
        {"into an empty text", "", "x\n", "@@ -0,0 +1 @@\n+x\n"},
        {"all removed", "x\ny\n", "", "@@ -1,2 +0,0 @@\n-x\n-y\n"},
        {"added at the start", "b\nc\n", "a\nb\nc\n", "@@ -1,2 +1,3 @@\n+a\n b\n c\n"},
        {"removed at the end", Numbered(6), Numbered(5), "@@ -3,4 +3,3 @@\n 3\n 4\n 5\n-6\n"},
        {"a last line without its line break", "a\nb", "a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"changes seven lines apart share a hunk", Numbered(20, {{5, "x"}, {12, "y"}}), Numbered(20),
         "@@ -2,14 +2,14 @@\n 2\n 3\n 4\n-x\n+5\n 6\n 7\n 8\n 9\n 10\n 11\n-y\n+12\n 13\n 14\n 15\n"},
        {"changes eight lines apart do not", Numbered(20, {{5, "x"}, {13, "y"}}), Numbered(20),
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-x\n+5\n 6\n 7\n 8\n@@ -10,7 +10,7 @@\n 10\n 11\n 12\n-y\n+13\n 14\n "
         "15\n 16\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnifiedDiff(c.a, c.b), c.diff) << c.what;
    }
    EXPECT_EQ(UnifiedDiff(Numbered(10, {{5, "five"}}), Numbered(10), 1),
              "@@ -4,3 +4,3 @@\n 4\n-five\n+5\n 6\n");
}

TEST(UnifiedDiff, EveryEditTurnsTheFirstTextIntoTheSecondAsShortlyAsCanBe) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(21);
    const auto text = [&random](int lines) {
        std::string t;
        for (int i = 0; i < lines; ++i) {
            // Four different lines only, so that texts share many lines and can be matched up in
            // many ways.
            t += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
        }
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        // From 0 to 24 lines, so empty texts occur too.
        const std::string a = text(static_cast<int>(random() % 25));
        const std::string b = text(static_cast<int>(random() % 25));
        const std::vector<std::string> applied = Apply(a, UnifiedDiff(a, b));
        std::vector<std::string> expected;
        for (const std::string_view line : SplitLines(b).lines) {
            expected.emplace_back(line);
        }
        ASSERT_EQ(applied, expected) << "a:\n" << a << "b:\n" << b;
        const TextLines la = SplitLines(a);
        const TextLines lb = SplitLines(b);
        // The shortest edit removes and adds just the lines outside the longest common
        // subsequence: 3 and 4 lines with 2 in common need 3 + 4 - 4 = 3 changes.
        ASSERT_EQ(Changes(EditScript(la, lb)), la.lines.size() + lb.lines.size() - 2 * LongestCommon(la, lb))
            << "a:\n"
            << a << "b:\n"
            << b;
    }
}

TEST(UnifiedDiff, TextsThatShareNothingStillGetAWholeEdit) {
    std::string a;
    std::string b;
    for (int i = 0; i < 20000; ++i) {
        a += "first " + std::to_string(i) + "\n";
        b += "second " + std::to_string(i) + "\n";
    }
    // The only common line, after 20,000 differing ones on each side. Whether the edit is the
    // shortest is not checked here: the table of LongestCommon would need some 400 million cells.
    a += "shared\n";
    b += "shared\n";
    const std::string diff = UnifiedDiff(a, b);
    std::vector<std::string> expected;
    for (const std::string_view line : SplitLines(b).lines) {
        expected.emplace_back(line);
    }
    EXPECT_EQ(Apply(a, diff), expected);
}

}  // namespace
}  // namespace vuzazuz::host
