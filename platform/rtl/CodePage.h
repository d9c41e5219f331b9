// Code pages: how 8-bit text is read as characters where it meets the display, and written back.
//
// Text stays bytes everywhere (Utf8.h); only a widget needs characters. A text is read as UTF-8
// when the whole of it is valid UTF-8, and otherwise in a single-byte code page, the one the
// process names for such text (AnsiCodePage, Windows-1252 until set), as the system's ANSI code
// page is read on the platform the templates come from. What the user types is written back in the
// coding the text was read in, so a text that nobody changed comes back byte for byte.
//
// TCodePage is one single-byte page: each byte is one character and each character of the page one
// byte. Windows-1252 is built in; other pages come from the system's converters (iconv) and are
// loaded once for the process. A byte the page leaves undefined (0x81, 0x8D, 0x8F, 0x90 and 0x9D in
// Windows-1252) stands for the code point of the same number (the C1 control codes for 0x80-0x9F),
// or for U+F700 plus the byte where that one is taken, so that every byte reads as a character of
// its own and writes back as itself. TCodePage::Named raises EArgumentError for a name that no
// converter knows and for a page that is not single-byte or does not keep ASCII; Encode raises
// EConvertError naming the first character that the coding cannot hold. Pages are immutable and
// live as long as the process: any thread may read them; AnsiCodePage and SetAnsiCodePage may be
// called from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Export.h"

namespace rtl {

class VUZAZUZ_API TCodePage {
  public:
    // Windows-1252, the page that 8-bit templates are written in unless a setting names another.
    [[nodiscard]] static const TCodePage& Windows1252();
    // The page of that name, letter case aside: "windows-1252" (or "cp1252") built in, any other
    // single-byte page the system's converters know ("windows-1250", "iso-8859-2", "koi8-r" ...).
    [[nodiscard]] static const TCodePage& Named(std::string_view name);

    // The name as the page was asked for by (lower case).
    [[nodiscard]] const std::string& Name() const { return name_; }
    [[nodiscard]] char32_t ToUnicode(unsigned char byte) const { return toUnicode_[byte]; }
    // The byte that stands for the character; none where the page has no such character.
    [[nodiscard]] std::optional<unsigned char> FromUnicode(char32_t character) const;

    TCodePage(std::string name, const std::array<char32_t, 256>& toUnicode);

  private:
    std::string name_;
    std::array<char32_t, 256> toUnicode_;
    std::vector<std::pair<char32_t, unsigned char>> fromUnicode_;  // sorted by character
};

// The page in which 8-bit text that is not UTF-8 is read, for the whole process.
[[nodiscard]] VUZAZUZ_API const TCodePage& AnsiCodePage();
VUZAZUZ_API void SetAnsiCodePage(const TCodePage& page);

// The coding of one text: UTF-8, or a single-byte page.
class VUZAZUZ_API TTextCoding {
  public:
    // UTF-8 where the whole text is valid UTF-8, else AnsiCodePage().
    [[nodiscard]] static TTextCoding Of(std::string_view bytes);
    [[nodiscard]] static TTextCoding Utf8() { return TTextCoding(nullptr); }
    explicit TTextCoding(const TCodePage& page) : page_(&page) {}

    [[nodiscard]] bool IsUtf8() const { return page_ == nullptr; }
    // "UTF-8" or the page's name.
    [[nodiscard]] std::string Name() const;
    // The bytes as characters, in UTF-8.
    [[nodiscard]] std::string Decode(std::string_view bytes) const;
    // Characters (UTF-8) as this coding's bytes; false with refused set to the first character it
    // cannot hold (U+FFFD for bytes that are no UTF-8), bytes then being undefined.
    [[nodiscard]] bool TryEncode(std::string_view text, std::string& bytes, char32_t& refused) const;
    // The same, raising EConvertError that names the character.
    [[nodiscard]] std::string Encode(std::string_view text) const;

    friend bool operator==(const TTextCoding&, const TTextCoding&) = default;

  private:
    explicit TTextCoding(const TCodePage* page) : page_(page) {}
    const TCodePage* page_;
};

// The bytes as characters (UTF-8) in their own coding (TTextCoding::Of): how a caption, a label or
// a message shows 8-bit text.
[[nodiscard]] VUZAZUZ_API std::string DisplayText(std::string_view bytes);

// A character for a message: "ŋ" (U+014B); a control character by its number alone (U+0081).
[[nodiscard]] VUZAZUZ_API std::string DescribeCharacter(char32_t character);

}  // namespace rtl
