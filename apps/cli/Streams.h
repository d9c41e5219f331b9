// Files as the commands name them: "-" is standard input where a command reads and standard output
// where it writes. What is read is read whole; what is written to a file replaces it whole (see
// rtl::WriteFileReplacing), and what goes to standard output is checked when the command ends
// (Commands.h). Raises the errors of rtl's file functions, which name the file. Main thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/SafeFile.h"

namespace vuzazuz::cli {

inline constexpr std::string_view kStandardStream = "-";

// The name a file goes by in messages: its path, or "standard input".
[[nodiscard]] std::string ShownInput(const std::string& path);
// The whole of the file, or of standard input for "-".
[[nodiscard]] std::string ReadInput(const std::string& path);
// The bytes into the file, or onto standard output for "-".
void WriteOutput(const std::string& path, std::string_view bytes, const rtl::TReplaceOptions& options = {});

}  // namespace vuzazuz::cli
