#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <streambuf>

#include "apps/cli/Commands.h"
#include "apps/cli/Config.h"
#include "apps/cli/TerminalText.h"
#include "host/Runs.h"
#include "host/Urls.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

namespace {

// Standard output as the commands write it through std::cout: buffered, onto descriptor 1, keeping
// the error of the first write that failed (and writing nothing more after it), so that the end of
// a command can say why its output is not all there.
class StandardOutputBuffer : public std::streambuf {
  public:
    StandardOutputBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    // errno of the first write that failed; 0 while none has.
    [[nodiscard]] int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (count <= epptr() - pptr()) {
            std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
            pbump(static_cast<int>(count));
            return count;
        }
        return Drain() && Write(bytes, static_cast<std::size_t>(count)) ? count : 0;
    }
    int sync() override { return Drain() ? 0 : -1; }

  private:
    bool Drain() {
        const bool written = Write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return written;
    }
    bool Write(const char* bytes, std::size_t count) {
        while (error_ == 0 && count > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes, count);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EPIPE) {
                // The reader has gone (`vuzazuz ls | head`): the command ends there as any
                // program does, by SIGPIPE, silently, also where a client library of a database
                // made the process ignore the signal.
                std::signal(SIGPIPE, SIG_DFL);
                ::raise(SIGPIPE);
            }
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                break;
            }
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
        return error_ == 0;
    }

    std::array<char, 1 << 16> buffer_{};
    int error_ = 0;
};

int exitStatus = 0;
bool quiet = false;
bool errorsAsTrouble = false;
GlobalOptions globals;
std::vector<std::string> commandArguments;

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn a into b.
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b, so the
    // answer is the last cell.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap counts as one edit: for "ls" and "sl" the plain edits give 2, but d[0][0] + 1
            // gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The name meant by a mistyped one: the only one it begins, else the nearest within two edits.
std::string Nearest(const std::vector<std::string>& names, const std::string& name) {
    const auto prefixed =
        std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(name); });
    if (!name.empty() && prefixed == 1) {
        return *std::find_if(names.begin(), names.end(),
                             [&](const std::string& n) { return n.starts_with(name); });
    }
    std::string best;
    std::size_t bestDistance = 3;
    for (const std::string& n : names) {
        const std::size_t d = Distance(name, n);
        if (d < bestDistance && d < n.size()) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

[[nodiscard]] bool IsCommand(const CLI::App& app, const std::string& name) {
    const auto all = app.get_subcommands([](const CLI::App*) { return true; });
    return std::any_of(all.begin(), all.end(), [&](const CLI::App* sub) { return sub->get_name() == name; });
}

// The command meant by a mistyped name.
std::string NearestCommand(const CLI::App& app, const std::string& name) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(sub->get_name());
    }
    return Nearest(names, name);
}

// Usage error for a name that is no command, on stderr.
Cause UnknownCommand(const CLI::App& app, const std::string& name) {
    std::cerr << "vuzazuz: unknown command '" << TerminalLine(name) << "'";
    if (const std::string meant = NearestCommand(app, name); !meant.empty()) {
        std::cerr << " (did you mean '" << meant << "'?)";
    }
    std::cerr << "\nRun 'vuzazuz help' for the list of commands.\n";
    return Cause::Usage;
}

// The first argument that the command line left over and that is written as an option: an unknown
// option is said before anything else that the parse found wrong (a required option missing
// among it), since it is most likely why.
std::optional<std::string> UnknownOption(const CLI::App& app) {
    std::vector<const CLI::App*> chain{&app};
    for (const CLI::App* sub : app.get_subcommands()) {
        chain.push_back(sub);
    }
    for (const CLI::App* level : chain) {
        for (const std::string& arg : level->remaining()) {
            if (arg.size() > 1 && arg.starts_with('-') && arg != "--") {
                return arg;
            }
        }
    }
    return std::nullopt;
}

// Usage error for an option that the command (command, or the program where it is null) does not
// know: the option meant, where one is near; for a command that takes files, how to name a file
// that begins with '-'.
Cause UnknownOptionError(const CLI::App& app, const CLI::App* command, const std::string& arg) {
    const CLI::App& where = command != nullptr ? *command : app;
    std::vector<std::string> names;
    for (const CLI::Option* option : where.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    const std::string written = arg.substr(0, arg.find('='));
    std::cerr << "vuzazuz: unknown option '" << TerminalLine(written) << "'";
    const bool takesFiles =
        !where.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
    if (const std::string meant = Nearest(names, written); !meant.empty()) {
        std::cerr << " (did you mean '" << meant << "'?)";
    } else if (takesFiles && command != nullptr) {
        std::cerr << " (a file whose name begins with '-' goes after '--': vuzazuz " << command->get_name()
                  << " -- " << TerminalLine(arg) << ")";
    }
    std::cerr << "\nRun '" << (command != nullptr ? "vuzazuz " + command->get_name() : std::string("vuzazuz"))
              << " --help' for more information.\n";
    return Cause::Usage;
}

// Whether arg is an option of the program that takes its value from the next argument.
bool TakesNextArgument(const CLI::App& app, const std::string& arg) {
    if (!arg.starts_with("-") || arg.find('=') != std::string::npos) {
        return false;
    }
    const CLI::Option* option = app.get_option_no_throw(arg);
    return option != nullptr && option->get_items_expected_max() > 0;
}

// Asks the formatter directly because app.help() passes on to a parsed subcommand: inside the help
// command it would describe help itself, not the list of commands.
std::string MainHelp(const CLI::App& app) {
    return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
}

}  // namespace

int StatusOf(Cause cause) {
    for (const ExitStatusRow& row : kExitStatuses) {
        if (row.cause == cause) {
            return row.status;
        }
    }
    return StatusOf(Cause::DatabaseOrProgram);
}

std::string ExitStatusHelp() {
    std::string text = "Exit status:\n";
    int previous = -1;
    for (const ExitStatusRow& row : kExitStatuses) {
        // A status that several causes share is written once, its causes below each other.
        std::string status = row.status == previous ? std::string() : std::to_string(row.status);
        previous = row.status;
        status.resize(5, ' ');
        text += "  " + status + std::string(row.help) + "\n";
    }
    return text;
}

Cause CauseOf(const std::exception& error) {
    if (dynamic_cast<const EConfigError*>(&error) != nullptr) {
        return Cause::Usage;
    }
    if (dynamic_cast<const rtl::Exception*>(&error) == nullptr || host::FromDatabase(error) ||
        dynamic_cast<const EProgramError*>(&error) != nullptr) {
        return Cause::DatabaseOrProgram;
    }
    return Cause::ReportOrFile;
}

void EndWith(Cause cause) {
    if (errorsAsTrouble && cause == Cause::ReportOrFile) {
        cause = Cause::DatabaseOrProgram;
    }
    exitStatus = std::max(exitStatus, StatusOf(cause));
}
void ErrorsEndAsTrouble() {
    errorsAsTrouble = true;
}
int ExitStatus() {
    return exitStatus;
}

void Fail(const std::string& message) {
    std::cerr << "vuzazuz: " << TerminalLine(host::WithoutPassword(message)) << '\n';
    EndWith(Cause::ReportOrFile);
}

void Error(const std::string& message, Cause cause) {
    std::cerr << "vuzazuz: error: " << TerminalLine(host::WithoutPassword(message)) << '\n';
    EndWith(cause);
}

void Note(const std::string& message) {
    if (!quiet) {
        std::cerr << TerminalLine(message) << '\n';
    }
}

void SetQuiet(bool value) {
    quiet = value;
}
bool Quiet() {
    return quiet;
}

void AddQuietFlag(CLI::App& command, const std::string& what) {
    command.add_flag_callback(
        "-q,--quiet", [] { SetQuiet(true); }, "Print nothing but errors: " + what);
}

GlobalOptions& Globals() {
    return globals;
}

const std::vector<std::string>& CommandArguments() {
    return commandArguments;
}

std::string HelpFooter(const std::vector<std::string>& environment, const std::string& example) {
    std::string text;
    if (!environment.empty()) {
        text += "\nEnvironment:\n";
        for (const std::string& name : environment) {
            if (name == "VUZAZUZ_DB") {
                text += "  VUZAZUZ_DB   Database to use when no --db is given\n";
            } else if (name == "VUZAZUZ_KEY") {
                text +=
                    "  VUZAZUZ_KEY  Key to use when no --key is given (keeps it out of the process list)\n";
            }
        }
    }
    return text + "\nExample:\n  " + example + "\n";
}

void AddGlobalOptions(CLI::App& app) {
    app.add_option_function<std::string>(
           "--db", [](const std::string& url) { Globals().db = url; },
           "Database for every command that takes one (as the command's own --db; default: $VUZAZUZ_DB)")
        ->type_name("URL");
    CLI::Option* key = app.add_option_function<std::string>(
                              "--key", [](const std::string& value) { Globals().key = value; },
                              "Key of the exchange files for every command that reads or writes them (as "
                              "the command's own --key; default: $VUZAZUZ_KEY)")
                           ->type_name("KEY");
    app.add_option_function<std::string>(
           "--key-file", [](const std::string& path) { Globals().keyFile = path; },
           "Read the key from the first line of the file PATH (as the command's own --key-file)")
        ->type_name("PATH")
        ->excludes(key);
    const auto profile = [](const std::string& name) { Globals().profile = name; };
    const std::string profileHelp =
        "Take the settings of the section [profile.NAME] of the configuration file (above [default])";
    app.add_option_function<std::string>("--profile", profile, profileHelp)->type_name("NAME");
    AddPasswordFlag(app);
    for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (command->get_name() != "help") {
            command->add_option_function<std::string>("--profile", profile, profileHelp)->type_name("NAME");
        }
    }
}

void AddPasswordFlag(CLI::App& command) {
    command.add_flag_callback(
        "-W,--password", [] { Globals().askPassword = true; },
        "Ask for the database's password on the terminal before connecting (without it, vuzazuz asks "
        "when the server wants one and there is a terminal)");
}

void AddHelpCommand(CLI::App& app) {
    auto command = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Print the help of COMMAND, or the list of commands");
    help->add_option("COMMAND", *command, "Command to describe")->type_name("");
    help->footer(HelpFooter({}, "vuzazuz help export"));
    help->callback([&app, command] {
        if (command->empty()) {
            std::cout << MainHelp(app);
        } else if (IsCommand(app, *command)) {
            std::cout << app.get_subcommand(*command)->help(app.get_name());
        } else {
            EndWith(UnknownCommand(app, *command));
        }
    });
}

namespace {

// Parses the command line and runs the command; answers the exit status.
int Run(CLI::App& app, int argc, char** argv) {
    // "--key=" is the empty key: an option with an empty value after "=" is that option with the
    // value "" (the parser would take the next argument for its value).
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() > 3 && arg.starts_with("--") && arg.ends_with("=") &&
            arg.find('=') == arg.size() - 1) {
            args.push_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.push_back(arg);
        }
    }
    std::vector<char*> parsed{argv[0]};
    for (std::string& arg : args) {
        parsed.push_back(arg.data());
    }
    std::size_t at = 0;
    while (at < args.size() && args[at].starts_with("-")) {
        at += TakesNextArgument(app, args[at]) ? 2 : 1;
    }
    if (args.empty()) {
        std::cerr << MainHelp(app);
        return StatusOf(Cause::Usage);
    }
    if (at < args.size()) {
        if (!IsCommand(app, args[at])) {
            return StatusOf(UnknownCommand(app, args[at]));
        }
        commandArguments = args;
    }
    try {
        app.parse(static_cast<int>(parsed.size()), parsed.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
    } catch (const CLI::CallForVersion& v) {
        std::cout << v.what() << '\n';
    } catch (const CLI::ParseError& e) {
        const auto chosen = app.get_subcommands();
        if (const auto unknown = UnknownOption(app)) {
            EndWith(UnknownOptionError(app, chosen.empty() ? nullptr : chosen.front(), *unknown));
            return ExitStatus();
        }
        const std::string where = chosen.empty() ? "vuzazuz" : "vuzazuz " + chosen.front()->get_name();
        std::cerr << "vuzazuz: " << TerminalLine(host::WithoutPassword(e.what())) << "\nRun '" << where
                  << " --help' for more information.\n";
        EndWith(Cause::Usage);
    } catch (const std::bad_alloc&) {
        Error("out of memory", Cause::DatabaseOrProgram);
    } catch (const std::exception& e) {
        Error(e.what(), CauseOf(e));
    }
    return ExitStatus();
}

}  // namespace

int RunCommandLine(CLI::App& app, int argc, char** argv) {
    static StandardOutputBuffer output;
    std::streambuf* const previous = std::cout.rdbuf(&output);
    int status = Run(app, argc, argv);
    // The one place where standard output is checked: whatever the command, output that did not
    // all arrive is no success.
    std::cout.flush();
    if (output.Error() != 0) {
        std::cerr << "vuzazuz: write error: " << std::strerror(output.Error()) << '\n';
        EndWith(Cause::ReportOrFile);
        status = std::max(status, ExitStatus());
    }
    std::cout.rdbuf(previous);
    return status;
}

}  // namespace vuzazuz::cli
