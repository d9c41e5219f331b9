// Asking for a database's password on the terminal, as database command lines do: the prompt and the
// answer go through /dev/tty (not standard input or output, which may be a pipe), and what is typed
// is not echoed. Raises nothing; main thread only.
#pragma once

#include <optional>
#include <string>

namespace vuzazuz::cli {

// Whether there is a terminal to ask on.
[[nodiscard]] bool CanAskPassword();
// Shows prompt on the terminal and reads one line without echo; none when there is no terminal or
// it ends before a line (Ctrl-D).
[[nodiscard]] std::optional<std::string> AskPassword(const std::string& prompt);

}  // namespace vuzazuz::cli
