#include "host/UnifiedDiff.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vuzazuz::host {

namespace {

// Diagonal steps the search for shortest edits may take over one diff before it gives a part as
// removed and added whole: tens of milliseconds, which templates of a few thousand lines that
// share nothing would exceed several times over.
constexpr std::int64_t kSearchBudget = 40'000'000;

// Each line as a number, equal lines as equal numbers; a last line without its line break is not
// the line with one.
std::vector<std::int32_t> LineIds(const TextLines& text,
                                  std::unordered_map<std::string_view, std::int32_t>& ended,
                                  std::unordered_map<std::string_view, std::int32_t>& unended) {
    std::vector<std::int32_t> ids;
    ids.reserve(text.lines.size());
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        auto& known = i + 1 == text.lines.size() && !text.lastEnded ? unended : ended;
        const auto next = static_cast<std::int32_t>(ended.size() + unended.size());
        ids.push_back(known.emplace(text.lines[i], next).first->second);
    }
    return ids;
}

// The shortest edit of a into b, found by splitting both at the middle of a shortest path through
// the edit graph (the point where the searches from its two ends meet) and working on each half.
class Differ {
  public:
    Differ(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b, std::vector<EditLine>& out)
        : a_(a), b_(b), out_(out) {}

    void Run(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
        while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) {
            out_.push_back({EditKind::Kept, a0++, b0++});
        }
        std::size_t shared = 0;
        while (a0 < a1 - shared && b0 < b1 - shared && a_[a1 - 1 - shared] == b_[b1 - 1 - shared]) {
            ++shared;
        }
        a1 -= shared;
        b1 -= shared;
        std::size_t x = 0;
        std::size_t y = 0;
        if (a0 < a1 && b0 < b1 && Split(a0, a1, b0, b1, x, y)) {
            Run(a0, x, b0, y);
            Run(x, a1, y, b1);
        } else {
            for (std::size_t i = a0; i < a1; ++i) {
                out_.push_back({EditKind::Removed, i, b0});
            }
            for (std::size_t j = b0; j < b1; ++j) {
                out_.push_back({EditKind::Added, a1, j});
            }
        }
        for (std::size_t s = 0; s < shared; ++s) {
            out_.push_back({EditKind::Kept, a1 + s, b1 + s});
        }
    }

  private:
    // The middle of a shortest path from (a0, b0) to (a1, b1), where the first lines and the last
    // lines differ. False when none was found within the budget, or at a point that would not make
    // the halves smaller.
    bool Split(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, std::size_t& x,
               std::size_t& y) {
        const auto n = static_cast<std::int64_t>(a1 - a0);
        const auto m = static_cast<std::int64_t>(b1 - b0);
        const std::int64_t maxD = (n + m + 1) / 2;
        const std::int64_t offset = maxD;
        const std::int64_t size = 2 * maxD + 2;
        // The furthest x reached on each diagonal k = x - y, from the start (forward) and from the
        // end (reverse, in coordinates counted back from the end).
        std::vector<std::int64_t> forward(static_cast<std::size_t>(size), -1);
        std::vector<std::int64_t> reverse(static_cast<std::size_t>(size), -1);
        forward[static_cast<std::size_t>(offset + 1)] = 0;
        reverse[static_cast<std::size_t>(offset + 1)] = 0;
        const std::int64_t delta = n - m;
        // With an odd delta the paths meet on a forward step, with an even one on a reverse step.
        const bool meetForward = delta % 2 != 0;
        // Diagonals whose paths ran off the grid are not searched again.
        std::int64_t forwardStart = 0;
        std::int64_t forwardEnd = 0;
        std::int64_t reverseStart = 0;
        std::int64_t reverseEnd = 0;
        const auto at = [](std::vector<std::int64_t>& v, std::int64_t i) -> std::int64_t& {
            return v[static_cast<std::size_t>(i)];
        };
        const auto found = [&](std::int64_t fx, std::int64_t fy) {
            if ((fx == 0 && fy == 0) || (fx == n && fy == m)) {
                return false;
            }
            x = a0 + static_cast<std::size_t>(fx);
            y = b0 + static_cast<std::size_t>(fy);
            return true;
        };
        for (std::int64_t d = 0; d < maxD; ++d) {
            spent_ += 2 * (d + 1);
            if (spent_ > kSearchBudget) {
                return false;
            }
            for (std::int64_t k = -d + forwardStart; k <= d - forwardEnd; k += 2) {
                const std::int64_t kk = offset + k;
                std::int64_t fx = k == -d || (k != d && at(forward, kk - 1) < at(forward, kk + 1))
                                      ? at(forward, kk + 1)
                                      : at(forward, kk - 1) + 1;
                std::int64_t fy = fx - k;
                while (fx < n && fy < m &&
                       a_[a0 + static_cast<std::size_t>(fx)] == b_[b0 + static_cast<std::size_t>(fy)]) {
                    ++fx;
                    ++fy;
                }
                at(forward, kk) = fx;
                if (fx > n) {
                    forwardEnd += 2;
                } else if (fy > m) {
                    forwardStart += 2;
                } else if (meetForward) {
                    const std::int64_t rk = offset + delta - k;
                    if (rk >= 0 && rk < size && at(reverse, rk) != -1 && fx >= n - at(reverse, rk)) {
                        return found(fx, fy);
                    }
                }
            }
            for (std::int64_t k = -d + reverseStart; k <= d - reverseEnd; k += 2) {
                const std::int64_t kk = offset + k;
                std::int64_t rx = k == -d || (k != d && at(reverse, kk - 1) < at(reverse, kk + 1))
                                      ? at(reverse, kk + 1)
                                      : at(reverse, kk - 1) + 1;
                std::int64_t ry = rx - k;
                while (rx < n && ry < m &&
                       a_[a0 + static_cast<std::size_t>(n - rx - 1)] ==
                           b_[b0 + static_cast<std::size_t>(m - ry - 1)]) {
                    ++rx;
                    ++ry;
                }
                at(reverse, kk) = rx;
                if (rx > n) {
                    reverseEnd += 2;
                } else if (ry > m) {
                    reverseStart += 2;
                } else if (!meetForward) {
                    const std::int64_t fk = offset + delta - k;
                    if (fk >= 0 && fk < size && at(forward, fk) != -1) {
                        const std::int64_t fx = at(forward, fk);
                        if (fx >= n - rx) {
                            return found(fx, fx - (fk - offset));
                        }
                    }
                }
            }
        }
        return false;
    }

    const std::vector<std::int32_t>& a_;
    const std::vector<std::int32_t>& b_;
    std::vector<EditLine>& out_;
    std::int64_t spent_ = 0;
};

// "START,COUNT" of a hunk's side; START is the line before the hunk where it holds none of that
// side's lines, and ",1" is left out, as diff writes it.
std::string Range(std::size_t before, std::size_t count) {
    const std::size_t start = count == 0 ? before : before + 1;
    return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

}  // namespace

TextLines SplitLines(std::string_view text) {
    TextLines split;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            split.lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        split.lines.push_back(text.substr(start));
        split.lastEnded = false;
    }
    return split;
}

std::vector<EditLine> EditScript(const TextLines& a, const TextLines& b) {
    std::unordered_map<std::string_view, std::int32_t> ended;
    std::unordered_map<std::string_view, std::int32_t> unended;
    const std::vector<std::int32_t> first = LineIds(a, ended, unended);
    const std::vector<std::int32_t> second = LineIds(b, ended, unended);
    std::vector<EditLine> script;
    script.reserve(std::max(first.size(), second.size()));
    Differ(first, second, script).Run(0, first.size(), 0, second.size());
    return script;
}

std::string UnifiedDiff(std::string_view a, std::string_view b, std::size_t context) {
    const TextLines first = SplitLines(a);
    const TextLines second = SplitLines(b);
    const std::vector<EditLine> script = EditScript(first, second);
    const std::size_t n = script.size();
    const auto changeFrom = [&](std::size_t i) {
        while (i < n && script[i].kind == EditKind::Kept) {
            ++i;
        }
        return i;
    };
    const auto line = [&](const EditLine& e, std::string& out) {
        const bool fromFirst = e.kind != EditKind::Added;
        const TextLines& text = fromFirst ? first : second;
        const std::size_t index = fromFirst ? e.first : e.second;
        out += e.kind == EditKind::Kept ? ' ' : e.kind == EditKind::Removed ? '-' : '+';
        out.append(text.lines[index]);
        out += '\n';
        if (index + 1 == text.lines.size() && !text.lastEnded) {
            out += "\\ No newline at end of file\n";
        }
    };
    std::string out;
    std::size_t firstBefore = 0;   // lines of a before script[i]
    std::size_t secondBefore = 0;  // lines of b before script[i]
    std::size_t i = 0;
    for (std::size_t change = changeFrom(0); change < n; change = changeFrom(i)) {
        const std::size_t start = std::max(i, change >= context ? change - context : 0);
        // Changes closer than twice the context share a hunk.
        std::size_t end = change;
        for (;;) {
            while (end < n && script[end].kind != EditKind::Kept) {
                ++end;
            }
            const std::size_t next = changeFrom(end);
            if (next >= n || next - end > 2 * context) {
                break;
            }
            end = next;
        }
        const std::size_t stop = std::min(n, end + context);
        for (; i < start; ++i) {
            ++firstBefore;
            ++secondBefore;
        }
        std::size_t firstCount = 0;
        std::size_t secondCount = 0;
        std::string body;
        for (; i < stop; ++i) {
            firstCount += script[i].kind != EditKind::Added ? 1 : 0;
            secondCount += script[i].kind != EditKind::Removed ? 1 : 0;
            line(script[i], body);
        }
        out += "@@ -" + Range(firstBefore, firstCount) + " +" + Range(secondBefore, secondCount) + " @@\n";
        out += body;
        firstBefore += firstCount;
        secondBefore += secondCount;
    }
    return out;
}

}  // namespace vuzazuz::host
