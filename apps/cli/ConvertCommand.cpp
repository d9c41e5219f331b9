// convert: a template file between its text form and its binary form.
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "apps/cli/Commands.h"
#include "apps/cli/Streams.h"
#include "apps/cli/TerminalText.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace vuzazuz::cli {

namespace {

struct ConvertOptions {
    std::string to;  // "text", "binary" or empty: the other form of what the input holds
    std::string input;
    std::string output;
};

void Convert(const ConvertOptions& options) {
    rtl::TMemoryStream input;
    input.WriteString(ReadInput(options.input));
    input.SetPosition(0);
    const bool holdsBinary = input.View().starts_with("TPF0");
    const bool toText = options.to.empty() ? holdsBinary : options.to == "text";
    rtl::TMemoryStream output;
    try {
        if (toText) {
            rtl::ObjectBinaryToText(input, output);
        } else {
            rtl::ObjectTextToBinary(input, output);
        }
    } catch (const rtl::Exception& error) {
        // A template that does not parse: which file, then where in it.
        throw rtl::Exception(ShownInput(options.input) + ": " + error.Message());
    }
    // What follows the root object (an end-of-file byte, a second end, a note) is left out, as the
    // readers of templates leave it; the user learns that it was there. Padding of NUL bytes, which
    // binary templates often carry, is not worth a word.
    const std::string_view tail = input.View().substr(static_cast<std::size_t>(input.Position()));
    if (tail.find_first_not_of('\0') != std::string_view::npos) {
        std::cerr << "vuzazuz: warning: " << TerminalLine(options.input) << ": " << tail.size()
                  << (tail.size() == 1 ? " byte" : " bytes") << " after the root object ignored\n";
    }
    // The whole result is made before OUT is touched, and a file is replaced only once it is complete.
    WriteOutput(options.output, output.View(), {.Sync = true});
}

}  // namespace

void AddConvertCommands(CLI::App& app) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand(
        "convert", "Convert a template (.rtm, .dfm) between its text form and its binary form");
    command
        ->add_option("--to", options->to,
                     "Write FORM, text or binary (default: the other form of what IN holds)")
        ->check(CLI::IsMember({"text", "binary"}))
        ->type_name("FORM");
    command->add_option("IN", options->input, "Read the template IN (- for standard input)")
        ->type_name("")
        ->required();
    command->add_option("OUT", options->output, "Write the result to OUT (- for standard output)")
        ->type_name("")
        ->required();
    command->footer(HelpFooter({}, "vuzazuz convert --to text Summary.rtm Summary.txt"));
    command->callback([options] { Convert(*options); });
}

}  // namespace vuzazuz::cli
