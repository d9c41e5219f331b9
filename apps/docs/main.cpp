// vuzazuz_docs DIR: writes the man pages (DIR/man/vuzazuz.1, DIR/man/vuzazuz-COMMAND.1) and the
// completions (DIR/completion/vuzazuz.bash, _vuzazuz for zsh, vuzazuz.fish) from the command line
// that vuzazuz sets up, so that they say what its --help says. Run by the build, never installed.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "apps/cli/Commands.h"
#include "apps/docs/Docs.h"

namespace {

bool Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "vuzazuz_docs: cannot write " << path.string() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vuzazuz_docs DIR\n";
        return 2;
    }
    namespace docs = vuzazuz::docs;
    const std::filesystem::path dir = argv[1];
    CLI::App app{"Move report templates between report-explorer databases and exchange files (.vav)."};
    vuzazuz::cli::SetUpProgram(app);
    const docs::CommandDoc program = docs::Describe(app);
    std::filesystem::create_directories(dir / "man");
    std::filesystem::create_directories(dir / "completion");
    bool ok = Write(dir / "man" / "vuzazuz.1", docs::ManPage(program, VUZAZUZ_VERSION));
    for (const docs::CommandDoc& command : program.commands) {
        ok = Write(dir / "man" / ("vuzazuz-" + command.name + ".1"),
                   docs::CommandManPage(program, command, VUZAZUZ_VERSION)) &&
             ok;
    }
    ok = Write(dir / "completion" / "vuzazuz.bash", docs::BashCompletion(program)) && ok;
    ok = Write(dir / "completion" / "_vuzazuz", docs::ZshCompletion(program)) && ok;
    ok = Write(dir / "completion" / "vuzazuz.fish", docs::FishCompletion(program)) && ok;
    return ok ? 0 : 1;
}
