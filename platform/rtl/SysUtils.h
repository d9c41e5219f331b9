// String helpers, number and text conversions, the process-wide format settings and file functions.
//
// Text is std::string holding 8-bit bytes, passed through unchanged; where a function needs
// characters (upper-casing, case-insensitive comparison) it reads the bytes as UTF-8 in the process
// locale and leaves bytes that are not valid UTF-8 as they are. Conversions raise EConvertError;
// file functions report failure by their result. FormatSettings is process-wide and unlocked: the
// whole system runs on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

// ---- strings ----

// Removes leading and trailing blanks and control characters (every byte up to and including ' ').
[[nodiscard]] std::string Trim(std::string_view s);
[[nodiscard]] std::string TrimLeft(std::string_view s);
[[nodiscard]] std::string TrimRight(std::string_view s);

// ASCII-only case mapping.
[[nodiscard]] std::string UpperCase(std::string_view s);
[[nodiscard]] std::string LowerCase(std::string_view s);
// Equal but for the letter case of ASCII letters (as UpperCase maps them); no copies.
[[nodiscard]] bool SameText(std::string_view a, std::string_view b);
// Case mapping and comparison per code point in the process locale.
[[nodiscard]] std::string AnsiUpperCase(std::string_view s);
[[nodiscard]] std::string AnsiLowerCase(std::string_view s);
// <0, 0, >0 as a sorts before, equal to, after b, ignoring letter case.
[[nodiscard]] int AnsiCompareText(std::string_view a, std::string_view b);
[[nodiscard]] bool AnsiSameText(std::string_view a, std::string_view b);
// Byte-wise comparison (letter case counts).
[[nodiscard]] int CompareStr(std::string_view a, std::string_view b);

// True when s begins with prefix, ignoring letter case.
[[nodiscard]] bool StartsText(std::string_view prefix, std::string_view s);

// ---- number conversions ----

[[nodiscard]] std::string IntToStr(std::int64_t value);
// Raises EConvertError "'TEXT' is not a valid integer value" for text that is no 32-bit integer.
[[nodiscard]] std::int32_t StrToInt(std::string_view s);
[[nodiscard]] std::int64_t StrToInt64(std::string_view s);
[[nodiscard]] std::int32_t StrToIntDef(std::string_view s, std::int32_t fallback);
[[nodiscard]] bool TryStrToInt(std::string_view s, std::int32_t& value);
[[nodiscard]] bool TryStrToInt64(std::string_view s, std::int64_t& value);

// The general float format: the shortest text with at most 15 significant digits, with
// FormatSettings.DecimalSeparator, in exponent form where plain digits would take more than 15.
[[nodiscard]] std::string FloatToStr(double value);
// Accepts an optional sign, digits with FormatSettings.DecimalSeparator and an exponent, surrounded
// by blanks; raises EConvertError "'TEXT' is not a valid floating point value".
[[nodiscard]] double StrToFloat(std::string_view s);
[[nodiscard]] bool TryStrToFloat(std::string_view s, double& value);

// ---- format settings ----

struct TFormatSettings {
    char DecimalSeparator = '.';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    // strftime-style patterns of the process locale's date and time; ISO order when none is set.
    std::string ShortDateFormat = "%Y-%m-%d";
    std::string LongTimeFormat = "%H:%M:%S";
};

// Process-wide settings, taken from the process locale at start-up.
extern TFormatSettings FormatSettings;

// ---- file functions ----

inline constexpr char PathDelim = '/';

[[nodiscard]] bool FileExists(std::string_view path);  // a regular file (or a link to one)
[[nodiscard]] bool DirectoryExists(std::string_view path);
// Why path is no regular file to open, in words for a message ("it does not exist", "it is a
// directory", "it is a named pipe (FIFO), not a file", "its symbolic links form a loop" ...);
// empty when it is one.
[[nodiscard]] std::string FileProblem(std::string_view path);
bool DeleteFile(std::string_view path);                       // true when the file is gone now
bool RenameFile(std::string_view from, std::string_view to);  // replaces an existing `to`
[[nodiscard]] bool IsFileReadOnly(std::string_view path);
[[nodiscard]] std::string GetCurrentDir();
[[nodiscard]] std::string ExpandFileName(std::string_view path);
// File-name pieces; both '/' and '\' count as delimiters.
[[nodiscard]] std::string ExtractFileName(std::string_view path);
[[nodiscard]] std::string ExtractFilePath(std::string_view path);  // with its trailing delimiter
[[nodiscard]] std::string ExtractFileExt(std::string_view path);   // with its point, or empty
[[nodiscard]] std::string ChangeFileExt(std::string_view path, std::string_view ext);
[[nodiscard]] std::string IncludeTrailingPathDelimiter(std::string_view path);
// The names (not paths) of the regular files directly in dir whose extension equals ext without
// regard to letter case (ext with its point, e.g. ".vav"), sorted by name, and whether any entry at
// all (a directory included) had the extension. Raises EInOutError when dir cannot be read.
struct DirectorySearch {
    std::vector<std::string> files;
    bool anyEntry = false;
};
[[nodiscard]] DirectorySearch SearchDirectory(std::string_view dir, std::string_view ext);
// The text of errno for messages.
[[nodiscard]] std::string SysErrorMessage(int error);

}  // namespace rtl
