/*
 * Implements the string, number, settings and file helpers as free functions over byte strings.
 * The Ansi text functions decode code points and map them through one cached locale handle, while
 * the plain ones change ASCII letters only. Integer and float parsing each sit in a function that
 * reports failure by its result, and the raising or defaulting forms wrap it. The float
 * conversions read FormatSettings at each call, so a changed separator takes effect at once. File
 * queries use the error_code forms of std::filesystem, and the path-piece functions work on the
 * text alone, without touching the disk.
 */
#include "platform/rtl/SysUtils.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Utf8.h"

namespace rtl {

namespace fs = std::filesystem;

namespace {

// Takes an unsigned char because plain char may be signed: UTF-8 bytes from 0x80 up would then be
// negative, pass the test and be trimmed away.
bool IsBlank(unsigned char c) {
    return c <= ' ';
}

// The process locale for character classes, opened once; C.UTF-8 where the environment names none
// or one that is not installed.
locale_t CharLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        // The callers pass code points decoded from UTF-8, so a locale with another character set
        // is given back and replaced.
        if (l == nullptr || std::strstr(nl_langinfo_l(CODESET, l), "UTF-8") == nullptr) {
            if (l != nullptr) {
                freelocale(l);
            }
            l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        }
        return l;
    }();
    return loc;
}

// The loop relies on DecodeUtf8 moving i forward at every call, also on an invalid byte, of which
// only the first byte is copied. The result may be longer or shorter than s, so the reserved size
// is just an estimate.
template <class Map>
std::string MapCodePoints(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const long cp = DecodeUtf8(s, i);
        if (cp < 0) {
            out += s[start];
        } else {
            EncodeUtf8(map(cp), out);
        }
    }
    return out;
}

// ASCII letters fold without asking the locale, so 'I' becomes 'i' even under a Turkish locale,
// where towlower_l may answer differently.
long FoldCase(long cp) {
    if (cp < 0x80) {
        return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
    }
    return static_cast<long>(towlower_l(static_cast<wint_t>(cp), CharLocale()));
}

// Strict whole-text integer parse: optional blanks, sign, decimal digits (or $hex / 0x hex).
template <class Int>
bool ParseInteger(std::string_view s, Int& value) {
    // Works on a view, so nothing is copied, and value is written only on success: after a false
    // result the caller's variable is as it was.
    std::string_view t = s;
    while (!t.empty() && IsBlank(static_cast<unsigned char>(t.front()))) {
        t.remove_prefix(1);
    }
    while (!t.empty() && IsBlank(static_cast<unsigned char>(t.back()))) {
        t.remove_suffix(1);
    }
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // The sign is already taken off, so it stands before the prefix: "-$1F" gives -31.
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // The size test above demands a digit after the prefix; a bare "0x" stays decimal and
        // fails at the 'x'.
        base = 16;
        t.remove_prefix(2);
    }
    // Catches text with nothing left to parse ("", "-", "$") and a second sign, as in "+-5" or
    // "$-5".
    if (t.empty() || t.front() == '+' || t.front() == '-') {
        return false;
    }
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    // from_chars stops at the first character it cannot use, so "12a" is refused by the end test;
    // a magnitude beyond 64 bits is refused by ec.
    if (ec != std::errc() || end != t.data() + t.size()) {
        return false;
    }
    using Limits = std::numeric_limits<Int>;
    const auto maxPositive = static_cast<unsigned long long>(Limits::max());
    // The negative side reaches one further: for 32 bits "-2147483648" passes and "2147483648"
    // does not. Hex follows the same limits, so "$FFFFFFFF" is refused and does not wrap to -1.
    if (negative ? magnitude > maxPositive + 1 : magnitude > maxPositive) {
        return false;
    }
    // Negating while still unsigned wraps harmlessly; negating the lowest value as a signed Int
    // would overflow, since its magnitude has no positive counterpart there.
    value = negative ? static_cast<Int>(0 - magnitude) : static_cast<Int>(magnitude);
    return true;
}

// Paths are bytes, passed to the system as they are.
fs::path FsPath(std::string_view path) {
    return fs::path(std::string(path));
}

bool IsDelimiter(char c) {
    return c == '/' || c == '\\';
}

// Gives npos when there is no delimiter; callers test for it before using the position.
std::size_t LastDelimiter(std::string_view path) {
    const std::size_t pos = path.find_last_of("/\\");
    return pos;
}

}  // namespace

// ---- strings ----

std::string TrimLeft(std::string_view s) {
    // For all-blank text b ends at s.size(), where substr still yields an empty view and does not
    // throw.
    std::size_t b = 0;
    while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) {
    // The temporary from TrimRight lives until the end of the full expression, so the view
    // TrimLeft takes of it stays valid.
    return TrimLeft(TrimRight(s));
}

// Multi-byte UTF-8 sequences survive intact, as all their bytes lie above the ASCII range.
std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

// Maps one code point to one, so a letter whose capital form is two letters ('ß' to "SS") cannot
// expand.
std::string AnsiUpperCase(std::string_view s) {
    return MapCodePoints(
        s, [](long cp) { return static_cast<long>(towupper_l(static_cast<wint_t>(cp), CharLocale())); });
}

std::string AnsiLowerCase(std::string_view s) {
    return MapCodePoints(
        s, [](long cp) { return static_cast<long>(towlower_l(static_cast<wint_t>(cp), CharLocale())); });
}

// Orders by folded code point, not by the locale's collation. Since folding is to lower case, '_'
// (0x5F) sorts before 'a' (0x61), and so before 'A' too.
int AnsiCompareText(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Fast path for the common ASCII case.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        long pa;
        long pb;
        if (ca < 0x80 && cb < 0x80) {
            pa = FoldCase(ca);
            pb = FoldCase(cb);
            ++i;
            ++j;
        } else {
            // DecodeUtf8 moves i and j, so the starting positions are kept to fetch the raw byte
            // when a sequence is invalid.
            const std::size_t si = i;
            const std::size_t sj = j;
            pa = DecodeUtf8(a, i);
            pb = DecodeUtf8(b, j);
            // Invalid bytes compare as themselves, above every code point.
            pa = pa < 0 ? 0x110000 + static_cast<unsigned char>(a[si]) : FoldCase(pa);
            // For example byte 0xFF becomes 0x1100FF, past the last code point 0x10FFFF, so it can
            // never equal a real character.
            pb = pb < 0 ? 0x110000 + static_cast<unsigned char>(b[sj]) : FoldCase(pb);
        }
        if (pa != pb) {
            return pa < pb ? -1 : 1;
        }
    }
    // The common part is equal, so the text with something left sorts later: "ab" comes before
    // "abc".
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

bool SameText(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; };
    // ASCII case mapping keeps the byte count, so unequal sizes settle it early. AnsiSameText
    // cannot take this shortcut, as letters of different byte lengths may fold alike.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    return AnsiCompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b) {
    // compare promises only a sign, so the result is brought to -1, 0 or 1. Bytes compare as
    // unsigned, which puts 0x80 and above after ASCII.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The size test comes first, so a text shorter than the prefix is never compared; an empty prefix
// matches every text.
bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}

// ---- numbers ----

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

bool TryStrToInt(std::string_view s, std::int32_t& value) {
    return ParseInteger(s, value);
}
bool TryStrToInt64(std::string_view s, std::int64_t& value) {
    return ParseInteger(s, value);
}

std::int32_t StrToInt(std::string_view s) {
    std::int32_t v = 0;
    if (!TryStrToInt(s, v)) {
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    }
    return v;
}

std::int64_t StrToInt64(std::string_view s) {
    std::int64_t v = 0;
    if (!TryStrToInt64(s, v)) {
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    }
    return v;
}

// Out-of-range numbers also give the fallback: "99999999999" is well formed but does not fit 32
// bits.
std::int32_t StrToIntDef(std::string_view s, std::int32_t fallback) {
    std::int32_t v = 0;
    return TryStrToInt(s, v) ? v : fallback;
}

// Fifteen digits hide binary rounding, so 0.1 + 0.2 gives "0.3", but the text need not read back
// as the identical double. "NAN" and "INF" are not accepted by TryStrToFloat at all.
std::string FloatToStr(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    std::string out = buf;
    // "1.5E+020" style exponents read as "1.5E20"; negative ones keep their sign.
    const std::size_t e = out.find('E');
    if (e != std::string::npos) {
        std::string mantissa = out.substr(0, e);
        // atoi drops the plus sign and leading zeros: 1e15 prints as "1E+15" and becomes "1E15",
        // and 0.00001 goes from "1E-05" to "1E-5".
        const int exponent = std::atoi(out.c_str() + e + 1);
        out = mantissa + "E" + std::to_string(exponent);
    }
    if (FormatSettings.DecimalSeparator != '.') {
        std::replace(out.begin(), out.end(), '.', FormatSettings.DecimalSeparator);
    }
    return out;
}

bool TryStrToFloat(std::string_view s, double& value) {
    const std::string t = Trim(s);
    if (t.empty()) {
        return false;
    }
    std::string c;
    c.reserve(t.size());
    for (const char ch : t) {
        // The configured separator is tested before '.' and ',' are refused. With ',' configured,
        // "1,5" turns into "1.5" for from_chars, while "1.5" is rejected. The character filter
        // also keeps out "inf" and "nan", which from_chars would take.
        if (ch == FormatSettings.DecimalSeparator) {
            c += '.';
        } else if (ch == '.' || ch == ',' ||
                   (ch != 'e' && ch != 'E' && ch != '+' && ch != '-' && (ch < '0' || ch > '9'))) {
            return false;  // only the configured separator, digits, sign and exponent
        } else {
            c += ch;
        }
    }
    const char* begin = c.c_str();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    if (*begin == '+') {
        ++begin;
    }
    const auto [end, ec] = std::from_chars(begin, c.c_str() + c.size(), value);
    // Both tests are needed: "1.2.3" parses but stops at the second point, and "1E999" is out of
    // range.
    return ec == std::errc() && end == c.c_str() + c.size();
}

double StrToFloat(std::string_view s) {
    double v = 0;
    if (!TryStrToFloat(s, v)) {
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    }
    return v;
}

// ---- format settings ----

namespace {

// A null name, from an unset variable, counts as plain; the "C." prefix covers names such as
// "C.UTF-8".
bool IsPlainCLocale(const char* name) {
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

TFormatSettings SettingsFromLocale() {
    // This local hides the namespace alias fs inside the function.
    TFormatSettings fs;
    const char* lcAll = std::getenv("LC_ALL");
    const char* lcTime = std::getenv("LC_TIME");
    const char* lang = std::getenv("LANG");
    // Follows the system's own precedence for LC_TIME. The name is worked out here because the
    // date and time patterns are taken over only when it is not a plain C locale; otherwise the
    // ISO defaults stay.
    const char* timeName = (lcAll && *lcAll) ? lcAll : ((lcTime && *lcTime) ? lcTime : lang);
    locale_t l = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (l == nullptr) {
        return fs;
    }
    const char* radix = nl_langinfo_l(RADIXCHAR, l);
    // DecimalSeparator holds one byte, so a locale with a multi-byte radix character keeps '.'.
    if (radix != nullptr && std::strlen(radix) == 1) {
        fs.DecimalSeparator = radix[0];
    }
    if (!IsPlainCLocale(timeName)) {
        // Copied into strings because the returned pointers belong to the locale, which is freed
        // below.
        const std::string dateFmt = nl_langinfo_l(D_FMT, l);
        const std::string timeFmt = nl_langinfo_l(T_FMT, l);
        if (!dateFmt.empty()) {
            fs.ShortDateFormat = dateFmt;
            // The first separator found decides: "%d.%m.%Y" gives '.'. A pattern with none of the
            // three keeps '-'.
            for (const char ch : dateFmt) {
                if (ch == '/' || ch == '.' || ch == '-') {
                    fs.DateSeparator = ch;
                    break;
                }
            }
        }
        if (!timeFmt.empty()) {
            fs.LongTimeFormat = timeFmt;
        }
    }
    freelocale(l);
    return fs;
}

}  // namespace

// Filled during static initialization, so initializers in other source files cannot count on it
// being set yet.
TFormatSettings FormatSettings = SettingsFromLocale();

// ---- files ----

bool FileExists(std::string_view path) {
    std::error_code ec;
    // Any error, such as a directory that may not be searched, gives false without raising.
    return fs::is_regular_file(FsPath(path), ec);
}

bool DirectoryExists(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(FsPath(path), ec);
}

std::string FileProblem(std::string_view path) {
    const fs::path p = FsPath(path);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (ec) {
        std::error_code linkError;
        // status follows links, so a dangling link reports the same error as a missing path;
        // symlink_status looks at the link itself. Its error goes to a separate variable because
        // the switch below still needs ec.
        if (ec == std::errc::no_such_file_or_directory && fs::is_symlink(fs::symlink_status(p, linkError))) {
            return "it is a symbolic link to something that does not exist";
        }
        switch (ec.value()) {
            case ENOENT:
                return "it does not exist";
            case ENOTDIR:
                return "it does not exist (a part of its path is not a directory)";
            case ELOOP:
                return "its symbolic links form a loop";
            case EACCES:
                return "it cannot be reached (permission denied on a directory of its path)";
            default:
                return SysErrorMessage(ec.value());
        }
    }
    switch (st.type()) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::directory:
            return "it is a directory";
        case fs::file_type::fifo:
            return "it is a named pipe (FIFO), not a file";
        case fs::file_type::socket:
            return "it is a socket, not a file";
        default:
            return "it is a device, not a file";
    }
}

bool DeleteFile(std::string_view path) {
    const fs::path p = FsPath(path);
    std::error_code ec;
    // Looks at the link and not its target, so deleting a symbolic link removes the link alone.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec) {
        return ec == std::errc::no_such_file_or_directory;
    }
    if (fs::is_directory(st)) {
        return false;  // a file function: directories stay
    }
    // remove would also delete an empty directory, hence the check above. A file that vanishes in
    // between still counts as deleted.
    fs::remove(p, ec);
    return !ec || ec == std::errc::no_such_file_or_directory;
}

bool RenameFile(std::string_view from, std::string_view to) {
    std::error_code ec;
    // A rename cannot cross file systems; that case gives false and leaves the source in place.
    fs::rename(FsPath(from), FsPath(to), ec);
    return !ec;
}

bool IsFileReadOnly(std::string_view path) {
    // A file without any write bit is read-only also for a user (root) whom the system would let
    // write; the library has no question for "may this process write", so access() answers that.
    std::error_code ec;
    const fs::file_status st = fs::status(FsPath(path), ec);
    // False also covers a missing path or a directory, so it does not by itself mean that the file
    // can be written.
    if (ec || !fs::is_regular_file(st)) {
        return false;
    }
    constexpr fs::perms kAnyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (st.permissions() & kAnyWrite) == fs::perms::none ||
           ::access(std::string(path).c_str(), W_OK) != 0;
}

std::string GetCurrentDir() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return ec ? std::string(".") : current.string();
}

// With "/a/b" current, "..//c/./d" becomes "/a/b/../c/./d" and then "/a/c/d". Since ".." is folded
// by text, "link/.." names the directory holding the link, not the parent of its target.
std::string ExpandFileName(std::string_view path) {
    if (path.empty()) {
        return GetCurrentDir();
    }
    std::string full = path.front() == '/'
                           ? std::string(path)
                           : IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(path);
    // Runs of delimiters are one; a leading "//" would otherwise stay as the library's root name.
    full.erase(std::unique(full.begin(), full.end(), [](char a, char b) { return a == '/' && b == '/'; }),
               full.end());
    // Fold "." and ".." lexically (the file need not exist); a trailing delimiter stays only where
    // the path was given with one.
    std::string out = FsPath(full).lexically_normal().string();
    // Folding can leave a slash the caller did not write: ".." in "/a/b" yields "/a/", cut here to
    // "/a". The size test keeps the root "/" whole.
    if (path.back() != '/' && out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t pos = LastDelimiter(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

// Together with ExtractFileName this splits the path without loss: the two results joined give the
// path again.
std::string ExtractFilePath(std::string_view path) {
    const std::size_t pos = LastDelimiter(path);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

// Searches the name only, so the point in "v1.2/readme" does not count. "a.tar.gz" gives ".gz",
// and ".profile" is all extension.
std::string ExtractFileExt(std::string_view path) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    // Turns the point's place in the name into one in the path: "v1.2/readme.txt" has 15 bytes,
    // its name 10 with the point at 6, so 15 - 10 + 6 = 11 keeps "v1.2/readme". Without a point,
    // ext is appended.
    const std::size_t cut = dot == std::string::npos ? path.size() : path.size() - name.size() + dot;
    return std::string(path.substr(0, cut)) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    // An empty path becomes "/", and one ending in a backslash is left alone.
    if (out.empty() || !IsDelimiter(out.back())) {
        out += PathDelim;
    }
    return out;
}

DirectorySearch SearchDirectory(std::string_view dir, std::string_view ext) {
    const std::string d = dir.empty() ? std::string(".") : std::string(dir);
    auto fail = [&d](const std::error_code& ec) {
        throw EInOutError("Cannot read directory \"" + d + "\": " + SysErrorMessage(ec.value()));
    };
    std::error_code ec;
    fs::directory_iterator it(FsPath(d), ec);
    if (ec) {
        fail(ec);
    }
    DirectorySearch result;
    // An empty ext matches names without a point, since ExtractFileExt gives empty text for them.
    const std::string wanted = LowerCase(ext);
    // An iterator that fails to advance becomes the end and says why in ec.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (LowerCase(ExtractFileExt(name)) != wanted) {
            continue;
        }
        // Set before the type is known, so directories and dangling links count here though they
        // never enter files.
        result.anyEntry = true;
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            result.files.push_back(name);
        }
    }
    // The loop ends the same way at the last entry and on a read error; raising here keeps a
    // partial list from passing as complete.
    if (ec) {
        fail(ec);
    }
    // The file system gives entries in no fixed order; sorting by bytes makes the result
    // repeatable.
    std::sort(result.files.begin(), result.files.end());
    return result;
}

std::string SysErrorMessage(int error) {
    char buf[256];
    // This form of strerror_r returns the text's address, which need not be buf, so the returned
    // pointer is the one to use.
    const char* msg = strerror_r(error, buf, sizeof buf);
    return msg;
}

}  // namespace rtl
