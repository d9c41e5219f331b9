#include "platform/rtl/objstream/ObjectStream.h"

#include "platform/rtl/objstream/BinaryReader.h"
#include "platform/rtl/objstream/BinaryWriter.h"
#include "platform/rtl/objstream/TextReader.h"
#include "platform/rtl/objstream/TextWriter.h"

#include <algorithm>
#include <string>

namespace rtl {

namespace {

// The input from its position to its end; a memory stream is read in place.
class InputBytes {
  public:
    explicit InputBytes(TStream& stream) : start_(stream.Position()) {
        if (const auto* memory = dynamic_cast<const TMemoryStream*>(&stream)) {
            const std::string_view all = memory->View();
            view_ = all.substr(std::min<std::size_t>(
                all.size(), static_cast<std::size_t>(std::max<std::int64_t>(start_, 0))));
            return;
        }
        const std::int64_t left = std::max<std::int64_t>(stream.Size() - start_, 0);
        owned_.resize(static_cast<std::size_t>(left));
        owned_.resize(static_cast<std::size_t>(stream.Read(owned_.data(), left)));
        view_ = owned_;
    }
    [[nodiscard]] std::string_view View() const { return view_; }
    [[nodiscard]] std::int64_t Start() const { return start_; }

  private:
    std::int64_t start_;
    std::string owned_;
    std::string_view view_;
};

}  // namespace

void ObjectTextToBinary(TStream& input, TStream& output) {
    const InputBytes in(input);
    // The binary form is shorter than its text (names lose their blanks and line ends, numbers and
    // strings their spelling): room for the text's size up front, so that the output is written
    // into place once rather than moved each time it outgrows its buffer. Pages never written
    // cost no memory.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&output)) {
        memory->Reserve(memory->Position() + static_cast<std::int64_t>(in.View().size()) + 256);
    }
    objstream::TBinaryWriter writer(output);
    const std::size_t used = objstream::ReadObjectText(in.View(), writer, in.Start());
    writer.Finish();
    input.SetPosition(in.Start() + static_cast<std::int64_t>(used));
}

void ObjectBinaryToText(TStream& input, TStream& output) {
    const InputBytes in(input);
    // The text form of a template is mostly below twice its binary form: room for that much up front
    // spares the output the copies of growing (and the peak of holding two buffers while it grows).
    if (auto* memory = dynamic_cast<TMemoryStream*>(&output)) {
        memory->Reserve(memory->Position() + 2 * static_cast<std::int64_t>(in.View().size()) + 256);
    }
    objstream::TTextWriter writer(output);
    const std::size_t used = objstream::ReadObjectBinary(in.View(), writer, in.Start());
    writer.Finish();
    input.SetPosition(in.Start() + static_cast<std::int64_t>(used));
}

}  // namespace rtl
