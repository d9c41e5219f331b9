/*
 * Turns 8-bit text into UTF-8 and back through 256-entry tables, one per single-byte code page. A
 * table is built in for Windows-1252 or read byte by byte from iconv, has its gaps filled, and is
 * then indexed in reverse by the TCodePage constructor. Pages loaded by name stay in one
 * process-wide map under a lock, while the current ANSI page is an atomic pointer. TTextCoding
 * picks UTF-8 or that page for a text and carries the choice from decoding to encoding.
 */
#include "platform/rtl/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Utf8.h"

namespace rtl {

namespace {

// Where an undefined byte goes when its own code point is taken by another byte of the page.
constexpr char32_t kUndefinedBase = 0xF700;
// No character: a byte the converter does not define.
constexpr char32_t kUndefined = 0xFFFFFFFF;

// Windows-1252 from 0x80 to 0x9F; 0 where the page defines no character. The rest is Latin-1.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Changes A to Z only and ignores the locale, so a page name gives the same map key under any
// locale.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Gives every undefined byte a code point of its own (see the header).
void FillUndefined(std::array<char32_t, 256>& table) {
    // The code points below 0x100 that defined bytes use are collected first, because a later byte
    // may own the number of an earlier undefined one. If byte 0xA5 is undefined while another byte
    // gives U+00A5, 0xA5 becomes U+F7A5; otherwise it becomes U+00A5.
    std::vector<bool> taken(0x100, false);
    for (const char32_t c : table) {
        if (c < 0x100) {
            taken[c] = true;
        }
    }
    for (std::size_t b = 0; b < table.size(); ++b) {
        if (table[b] == kUndefined) {
            table[b] = taken[b] ? kUndefinedBase + static_cast<char32_t>(b) : static_cast<char32_t>(b);
            if (!taken[b]) {
                taken[b] = true;
            }
        }
    }
}

std::array<char32_t, 256> Windows1252Table() {
    std::array<char32_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = static_cast<char32_t>(b);
    }
    for (std::size_t b = 0x80; b < 0xA0; ++b) {
        const char32_t c = kWindows1252High[b - 0x80];
        // Zero must become the marker here, or the byte would read as U+0000 and collide with byte
        // 0. Byte 0x80 gives U+20AC; byte 0x81 is marked and FillUndefined then makes it U+0081.
        table[b] = c != 0 ? c : kUndefined;
    }
    FillUndefined(table);
    return table;
}

[[noreturn]] void Refuse(std::string_view name, std::string_view why) {
    throw EArgumentError("The code page \"" + std::string(name) + "\" " + std::string(why) +
                         " (8-bit text needs a single-byte code page such as windows-1252, windows-1250, "
                         "iso-8859-2 or koi8-r)");
}

// The page's table as the system's converter reads each byte on its own.
std::array<char32_t, 256> ConverterTable(const std::string& name) {
    const iconv_t converter = ::iconv_open("UTF-32LE", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        Refuse(name, "is not known here");
    }
    // Closes the converter on every way out, including the exceptions that Refuse throws below.
    const std::unique_ptr<void, int (*)(iconv_t)> closing(converter, &::iconv_close);
    std::array<char32_t, 256> table{};
    // Each byte starts from the converter's initial state, so no shift state left by one byte
    // changes how the next is read.
    for (std::size_t b = 0; b < table.size(); ++b) {
        (void)::iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char byte = static_cast<char>(b);
        char* in = &byte;
        std::size_t inLeft = 1;
        unsigned char out[16] = {};
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        if (::iconv(converter, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            // EINVAL reports an incomplete sequence: the byte is only the start of a longer
            // character. Other errors leave just this byte undefined.
            if (errno == EINVAL) {
                Refuse(name, "is not a single-byte code page");
            }
            table[b] = kUndefined;
            continue;
        }
        (void)::iconv(converter, nullptr, nullptr, &outAt, &outLeft);
        // One UTF-32 character takes exactly four bytes, counted after the flush has brought out
        // anything the converter held back.
        if (sizeof out - outLeft != 4) {
            // Shift states, or one byte giving several characters: no page of one byte a character.
            Refuse(name, "is not a single-byte code page");
        }
        // The lowest byte comes first: AC 20 00 00 gives 0x20AC.
        table[b] = static_cast<char32_t>(out[0] | out[1] << 8U | out[2] << 16U | out[3] << 24U);
    }
    // Must run before FillUndefined, which could give an undefined byte below 0x80 its own number
    // and so hide the gap from this check.
    for (std::size_t b = 0; b < 0x80; ++b) {
        if (table[b] != b) {
            Refuse(name, "does not keep the ASCII characters");
        }
    }
    FillUndefined(table);
    return table;
}

// The lock guards the map. A loaded page is never removed, so references handed out by Named stay
// good after the lock is released.
struct Pages {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<TCodePage>> byName;
};

Pages& LoadedPages() {
    static Pages pages;
    return pages;
}

// Holds a pointer only, starting at Windows-1252, so the page can be switched without a lock.
std::atomic<const TCodePage*>& AnsiSlot() {
    static std::atomic<const TCodePage*> slot{&TCodePage::Windows1252()};
    return slot;
}

void AppendCharacter(char32_t c, std::string& out) {
    EncodeUtf8(static_cast<long>(c), out);
}

}  // namespace

TCodePage::TCodePage(std::string name, const std::array<char32_t, 256>& toUnicode)
    : name_(std::move(name)), toUnicode_(toUnicode) {
    for (std::size_t b = 0; b < toUnicode_.size(); ++b) {
        fromUnicode_.emplace_back(toUnicode_[b], static_cast<unsigned char>(b));
    }
    // FromUnicode searches by halves and needs this order. Should two bytes share a character, the
    // lower byte sorts first and is the one written back.
    std::sort(fromUnicode_.begin(), fromUnicode_.end());
}

const TCodePage& TCodePage::Windows1252() {
    static const TCodePage page("windows-1252", Windows1252Table());
    return page;
}

const TCodePage& TCodePage::Named(std::string_view name) {
    const std::string key = Lower(name);
    if (key == "windows-1252" || key == "cp1252") {
        return Windows1252();
    }
    if (key.empty()) {
        Refuse(name, "is empty");
    }
    Pages& pages = LoadedPages();
    // Held through the load as well, so two threads asking for the same new page build it once.
    const std::lock_guard<std::mutex> held(pages.lock);
    std::unique_ptr<TCodePage>& page = pages.byName[key];
    if (page == nullptr) {
        try {
            page = std::make_unique<TCodePage>(key, ConverterTable(std::string(name)));
        } catch (...) {
            // Takes out the empty entry that the lookup made, so a failed name leaves nothing
            // behind and a later call tries again. The reference page is dead from here on.
            pages.byName.erase(key);
            throw;
        }
    }
    return *page;
}

std::optional<unsigned char> TCodePage::FromUnicode(char32_t character) const {
    // Byte 0 makes the key the smallest possible pair for the character, so the search lands on
    // its first entry: U+20AC in Windows-1252 finds 0x80.
    const auto at = std::lower_bound(fromUnicode_.begin(), fromUnicode_.end(),
                                     std::pair<char32_t, unsigned char>{character, 0});
    if (at == fromUnicode_.end() || at->first != character) {
        return std::nullopt;
    }
    return at->second;
}

const TCodePage& AnsiCodePage() {
    return *AnsiSlot().load();
}

// Keeps the address, not a copy, so the page must outlive its use here; those from Windows1252 and
// Named do. A TTextCoding made earlier keeps its own page.
void SetAnsiCodePage(const TCodePage& page) {
    AnsiSlot().store(&page);
}

TTextCoding TTextCoding::Of(std::string_view bytes) {
    return IsValidUtf8(bytes) ? Utf8() : TTextCoding(AnsiCodePage());
}

std::string TTextCoding::Name() const {
    return page_ == nullptr ? "UTF-8" : page_->Name();
}

std::string TTextCoding::Decode(std::string_view bytes) const {
    if (page_ == nullptr) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size());
    for (const char b : bytes) {
        // One byte may grow to several: 0x80 in Windows-1252 becomes the three bytes E2 82 AC.
        AppendCharacter(page_->ToUnicode(static_cast<unsigned char>(b)), text);
    }
    return text;
}

bool TTextCoding::TryEncode(std::string_view text, std::string& bytes, char32_t& refused) const {
    if (page_ == nullptr) {
        // For UTF-8 the text is copied unchecked, so this branch cannot refuse anything.
        bytes.assign(text);
        return true;
    }
    bytes.clear();
    bytes.reserve(text.size());
    // The loop has no step of its own and relies on DecodeUtf8 to move i past what it read.
    for (std::size_t i = 0; i < text.size();) {
        const long c = DecodeUtf8(text, i);
        const std::optional<unsigned char> b =
            c < 0 ? std::nullopt : page_->FromUnicode(static_cast<char32_t>(c));
        if (!b) {
            refused = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
            return false;
        }
        bytes += static_cast<char>(*b);
    }
    return true;
}

std::string TTextCoding::Encode(std::string_view text) const {
    std::string bytes;
    char32_t refused = 0;
    if (!TryEncode(text, bytes, refused)) {
        throw EConvertError("The character " + DescribeCharacter(refused) + " is not in the code page " +
                            Name());
    }
    return bytes;
}

std::string DisplayText(std::string_view bytes) {
    return TTextCoding::Of(bytes).Decode(bytes);
}

std::string DescribeCharacter(char32_t character) {
    // Four hex digits at least, eight at most, so the longest form takes 11 bytes with its
    // terminator.
    char code[16];
    (void)std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    // A control character would show as nothing, or break the line: its number says it.
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F)) {
        return code;
    }
    std::string text = "\"";
    AppendCharacter(character, text);
    return text + "\" (" + code + ")";
}

}  // namespace rtl
