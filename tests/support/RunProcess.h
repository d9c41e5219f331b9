// Runs a program and collects its exit status, standard output and standard error (for the tests
// of the command-line tool). Standard input is the text given, or /dev/null; the program runs in a
// session of its own, without a controlling terminal.
#pragma once

#include <string>
#include <vector>

namespace vuzazuz::testing {

struct ProcessResult {
    int status = -1;  // exit status; 128 + signal when killed by one
    std::string out;
    std::string err;
};

// Standard output collected, or a pipe whose reader has gone before the program starts.
enum class Output { Collected, ReaderGone };

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         const std::vector<std::string>& environment = {}, Output output = Output::Collected);

// Runs the built `vuzazuz` with the given arguments.
ProcessResult RunVuzazuz(const std::vector<std::string>& args, const std::string& input = {},
                         const std::vector<std::string>& environment = {}, Output output = Output::Collected);

}  // namespace vuzazuz::testing
