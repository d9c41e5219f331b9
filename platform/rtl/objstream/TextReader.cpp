/*
 * Parses the text form by recursive descent and reports what it finds as events while it reads,
 * without building a tree. A parser made for the one call keeps a single current token: a parse
 * method starts on the first token of its construct and leaves the token after it current, save
 * for the root object. Objects, lists and collections recurse with a growing depth. String and
 * binary values are handed to the events before the next token is read, since their views do not
 * outlast it. An error raises in mid-stream, so the receiver may already have had part of the
 * events.
 */
#include "platform/rtl/objstream/TextReader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/objstream/Tags.h"
#include "platform/rtl/objstream/TextLexer.h"

namespace rtl::objstream {

namespace {

// Good for one Run, as nothing here takes the lexer back to the start. text_ and lex_ view the
// same text, so the lexer's offsets index text_ directly.
class TextParser {
  public:
    TextParser(std::string_view text, std::int64_t baseOffset, TObjectEvents& events, TTextPlaces* places)
        : text_(text), lex_(text, baseOffset), events_(events), places_(places) {}

    // For "object A: TA end" followed by a blank, CR LF and a 1A byte, the answer is 19: 16 bytes
    // up to the end of `end`, then three blanks.
    std::size_t Run() {
        lex_.Next();
        ParseObject(0);
        // Whatever follows the root object's end (an end-of-file byte, a second end, a note) is not
        // read, not even as a token: stored templates carry such tails and convert all the same.
        lex_.SkipBlanks();
        return lex_.Consumed();
    }

  private:
    // ---- grammar ----

    void Expect(bool ok, const char* what) const {
        if (!ok) {
            lex_.Fail(what);
        }
    }

    [[nodiscard]] bool IsObjectKeyword() const {
        return lex_.IsKeyword("object") || lex_.IsKeyword("inherited") || lex_.IsKeyword("inline");
    }

    // Tells the places where the current token, which begins the next event, starts.
    void Place() const {
        if (places_ != nullptr) {
            places_->At(lex_.Start());
        }
    }

    // Objects, lists and collections share this one count. Depths 0 to 499 pass and 500 raises,
    // before the construct's Begin event is sent.
    void Deeper(int depth) const {
        if (depth >= kMaxNesting) {
            lex_.FailAt(lex_.Start(), "Nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
    }

    void ParseObject(int depth) {
        Deeper(depth);
        Expect(IsObjectKeyword(), "object, inherited or inline");
        Place();
        TObjectHeader header;
        if (lex_.IsKeyword("inherited")) {
            header.flags = kFlagInherited;
        } else if (lex_.IsKeyword("inline")) {
            header.flags = kFlagInline;
        }
        lex_.Next();
        Expect(lex_.Kind() == TTokenKind::Symbol, "object name or class name");
        // Text() views the source text, not a lexer buffer, so first survives the calls to Next()
        // below. Whether it is the object's name or its class is known only once a ':' does or
        // does not follow.
        const std::string_view first = lex_.Text();
        std::size_t classAt = lex_.Start();
        lex_.Next();
        if (lex_.IsChar(':')) {
            lex_.Next();
            Expect(lex_.Kind() == TTokenKind::Symbol, "class name");
            header.name = first;
            header.className = lex_.Text();
            classAt = lex_.Start();
            lex_.Next();
            if (lex_.IsChar('[')) {
                lex_.Next();
                Expect(lex_.Kind() == TTokenKind::Integer, "child position (integer)");
                // Checked on the 64-bit value before the cast narrows it: $7FFFFFFF passes, while
                // $80000000 is 2147483648 and is refused.
                if (lex_.Integer() < std::numeric_limits<std::int32_t>::min() ||
                    lex_.Integer() > std::numeric_limits<std::int32_t>::max()) {
                    lex_.FailAt(lex_.Start(), "Child position out of the 32-bit range");
                }
                header.position = static_cast<std::int32_t>(lex_.Integer());
                // Added to the flag already set, so an inherited object with a position gets 1 | 2
                // = 3.
                header.flags |= kFlagChildPos;
                lex_.Next();
                Expect(lex_.IsChar(']'), "']'");
                lex_.Next();
            }
        } else {
            header.className = first;
        }
        // A longer class name's length byte would read back as an object prefix.
        if (header.className.size() > kMaxClassName) {
            lex_.FailAt(classAt, "Class name longer than " + std::to_string(kMaxClassName) + " bytes");
        }
        events_.BeginObject(header);
        // Properties come before children: after the first child this loop is not entered again,
        // and a further property name fails at the check for `end`.
        while (lex_.Kind() == TTokenKind::Symbol && !IsObjectKeyword() && !lex_.IsKeyword("end")) {
            ParseProperty(depth);
        }
        bool hasChildren = false;
        while (IsObjectKeyword()) {
            ParseObject(depth + 1);
            hasChildren = true;
        }
        Expect(lex_.IsKeyword("end"), hasChildren ? "object or end" : "property name, object or end");
        events_.EndObject();
        // A child steps past its `end` so that the parent's loop sees the next sibling or the
        // parent's own `end`. The root stays on it, because reading on could raise on a malformed
        // tail.
        if (depth > 0) {
            lex_.Next();
        }
    }

    // A dotted name (a.b.c) may have blanks around its points; without them it is passed as it stands.
    void ParseProperty(int depth) {
        Place();
        const std::size_t nameStart = lex_.Start();
        std::size_t nameEnd = lex_.End();
        bool contiguous = true;
        lex_.Next();
        // The name is copied to name_ only when a point follows; a plain name needs no copy.
        if (lex_.IsChar('.')) {
            name_.assign(text_.substr(nameStart, nameEnd - nameStart));
        }
        // contiguous holds while each point starts where the last part ended and each part starts
        // one byte later. In "Font.Name" the point is at 4 and Name at 5, so the source slice
        // serves; in "Font .Name" the point is at 5, and the joined name_ is passed instead.
        while (lex_.IsChar('.')) {
            contiguous = contiguous && lex_.Start() == nameEnd;
            lex_.Next();
            Expect(lex_.Kind() == TTokenKind::Symbol, "name part after '.'");
            contiguous = contiguous && lex_.Start() == nameEnd + 1;
            name_.push_back('.');
            name_.append(lex_.Text());
            nameEnd = lex_.End();
            lex_.Next();
        }
        // Sent before the value is parsed, because a dotted property inside a collection value
        // reuses name_.
        events_.Property(contiguous ? text_.substr(nameStart, nameEnd - nameStart) : std::string_view(name_));
        Expect(lex_.IsChar('='), "'='");
        lex_.Next();
        ParseValue(depth, false);
    }

    void ParseValue(int depth, bool inList) {
        Place();
        switch (lex_.Kind()) {
            case TTokenKind::Integer:
                events_.IntegerValue(lex_.Integer());
                lex_.Next();
                return;
            case TTokenKind::Float:
                // The kind is Extended for every float of the text form, also for one written with
                // a suffix.
                events_.FloatValue(lex_.Float(), TFloatKind::Extended);
                lex_.Next();
                return;
            case TTokenKind::String:
                ParseString();
                return;
            case TTokenKind::Symbol:
                ParseIdentValue(inList);
                return;
            case TTokenKind::Eof:
            case TTokenKind::Char:
                break;
        }
        if (lex_.IsChar('[')) {
            ParseSet();
        } else if (lex_.IsChar('(')) {
            ParseList(depth);
        } else if (lex_.IsChar('{')) {
            ParseBinary();
        } else if (lex_.IsChar('<')) {
            ParseCollection(depth);
        } else {
            lex_.Fail("property value");
        }
    }

    void ParseString() {
        // SkipPlus looks past the string without reading a token, which would end the current
        // value. 'ab' + 'cd' thus arrives as one StringValue, abcd. Narrow or wide is settled
        // after the last piece, since a later piece can widen the whole value.
        while (lex_.SkipPlus()) {
            lex_.NextStringPiece();
            Expect(lex_.Kind() == TTokenKind::String, "string after '+'");
        }
        if (lex_.IsWide()) {
            events_.WideStringValue(lex_.Wide());
        } else {
            events_.StringValue(lex_.Narrow());
        }
        lex_.Next();
    }

    void ParseIdentValue(bool inList) {
        // Taken while the word is still the current token. It keeps true.x from being read as the
        // value true with a stray tail.
        const bool dotFollows = lex_.DotFollows();
        const bool special = lex_.IsKeyword("true") || lex_.IsKeyword("false") || lex_.IsKeyword("nil") ||
                             lex_.IsKeyword("null");
        if (special && dotFollows) {
            lex_.FailAt(lex_.End(), "Value " + std::string(lex_.Text()) + " cannot be followed by '.'");
        }
        if (lex_.IsKeyword("true") || lex_.IsKeyword("false")) {
            events_.BooleanValue(lex_.IsKeyword("true"));
        } else if (lex_.IsKeyword("nil")) {
            events_.NilValue();
        } else if (lex_.IsKeyword("null")) {
            // Null is stored as the 00 tag, which inside a list would end it.
            if (inList) {
                lex_.FailAt(lex_.Start(), "Null cannot be an element of a list");
            }
            events_.NullValue();
        } else {
            // A dotted identifier (a.b.c) is one value; its parts follow without blanks.
            lex_.ExtendDottedSymbol();
            events_.IdentValue(lex_.Text());
        }
        lex_.Next();
    }

    void ParseSet() {
        // One vector serves all sets, as a set cannot hold another; the span given to SetValue is
        // overwritten by the next set. "[]" sends an empty set, and "[a,]" fails because a symbol
        // must follow the comma.
        set_.clear();
        lex_.Next();
        if (!lex_.IsChar(']')) {
            for (;;) {
                Expect(lex_.Kind() == TTokenKind::Symbol, "set element (symbol)");
                set_.push_back(lex_.Text());
                lex_.Next();
                if (lex_.IsChar(']')) {
                    break;
                }
                Expect(lex_.IsChar(','), "',' or ']'");
                lex_.Next();
            }
        }
        events_.SetValue(set_);
        lex_.Next();
    }

    void ParseList(int depth) {
        Deeper(depth + 1);
        events_.BeginList();
        lex_.Next();
        // Elements have no separator: ('a' 'b') gives two strings, ('a' + 'b') one. The
        // end-of-input check makes the message ask for ')' rather than for a property value.
        while (!lex_.IsChar(')')) {
            if (lex_.Kind() == TTokenKind::Eof) {
                lex_.Fail("')'");
            }
            ParseValue(depth + 1, true);
        }
        events_.EndList();
        lex_.Next();
    }

    void ParseBinary() {
        events_.BinaryValue(lex_.ReadBinary());
        lex_.Next();
    }

    void ParseCollection(int depth) {
        Deeper(depth + 1);
        events_.BeginCollection();
        lex_.Next();
        while (lex_.IsKeyword("item")) {
            lex_.Next();
            // Stays empty for a plain `item`, so the receiver can tell it from `item [0]`. Unlike
            // a child position, the index is passed on as the full 64-bit value.
            std::optional<std::int64_t> index;
            if (lex_.IsChar('[')) {
                lex_.Next();
                Expect(lex_.Kind() == TTokenKind::Integer, "item index (integer)");
                index = lex_.Integer();
                lex_.Next();
                Expect(lex_.IsChar(']'), "']'");
                lex_.Next();
            }
            events_.BeginItem(index);
            // Items have no child objects, so only `end` stops the loop; `object` here would be
            // taken as a property name.
            while (lex_.Kind() == TTokenKind::Symbol && !lex_.IsKeyword("end")) {
                ParseProperty(depth + 1);
            }
            Expect(lex_.IsKeyword("end"), "end of collection item");
            events_.EndItem();
            lex_.Next();
        }
        Expect(lex_.IsChar('>'), "item or '>'");
        events_.EndCollection();
        lex_.Next();
    }

    std::string_view text_;
    TTextLexer lex_;
    TObjectEvents& events_;
    // May be null, when nobody asked for the places.
    TTextPlaces* places_;
    std::string name_;
    std::vector<std::string_view> set_;
};

}  // namespace

// The text must stay alive for the whole call, since names, set elements and the lexer view it
// rather than copy it.
std::size_t ReadObjectText(std::string_view text, TObjectEvents& events, std::int64_t baseOffset,
                           TTextPlaces* places) {
    return TextParser(text, baseOffset, events, places).Run();
}

}  // namespace rtl::objstream
