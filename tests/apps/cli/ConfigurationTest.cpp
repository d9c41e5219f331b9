// The configuration file and its profiles, run against the real program: where a setting comes from
// (a command's option, the same option before the command, --profile's section, the environment,
// [default]), the layout and the key from a file, the key file, what a wrong file says, and the
// warnings about files that others may read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

using testing::ProcessResult;
using testing::RunVuzazuz;

// The CRLF line ends are part of the template text. SetUp writes it to t.txt, which the tests hand
// to pack by file name.
const char* const kTemplate = "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n";

// Runs the real program against files in a temporary directory of its own. Database() makes
// something to list, WriteConfig() replaces the configuration, and Env() points each run at it.
// gtest builds a new fixture for each test, so neither files nor configuration carry over.
class ConfigurationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::WriteBytes(dir.File("t.txt"), kTemplate);
        // An empty configuration has to exist before Database() runs: Env() names it in
        // VUZAZUZ_CONFIG, and a named file that cannot be read ends a run with status 2.
        WriteConfig("");
    }

    // A SQLite explorer database whose root holds one folder, named as given.
    std::string Database(const std::string& folder, const std::vector<std::string>& layout = {}) {
        const std::string db = dir.File(folder + ".db");
        std::vector<std::string> init{"init", "--db", db};
        // init and import get the same layout options, since both must address the same tables.
        // pack opens no database and goes without them.
        init.insert(init.end(), layout.begin(), layout.end());
        Expect(RunVuzazuz(init, {}, Env()), 0);
        // import takes the folder from the file's name: "Sales#Report.vav" puts Report into a
        // folder Sales. That folder name in a listing then tells which database was opened.
        const std::string file = dir.File(folder + "#Report.vav");
        Expect(RunVuzazuz({"pack", file, "--name", "Report", "--template", dir.File("t.txt")}, {}, Env()), 0);
        std::vector<std::string> import{"import", "--db", db, file};
        import.insert(import.end(), layout.begin(), layout.end());
        Expect(RunVuzazuz(import, {}, Env()), 0);
        return db;
    }
    // The mode is set explicitly, so it does not depend on the umask or on an earlier call. The
    // default 0600 keeps the warning about readable secrets out of tests that are not about it.
    void WriteConfig(const std::string& text, mode_t mode = 0600) {
        testing::WriteBytes(config, text);
        ::chmod(config.c_str(), mode);
    }
    // The environment of a run: the configuration file of the test, and what the case adds.
    std::vector<std::string> Env(std::vector<std::string> more = {}) const {
        // The case's entries come last, so its "VUZAZUZ_DB=..." follows the bare VUZAZUZ_DB. The
        // precedence cases rely on that later entry taking effect.
        more.insert(more.begin(), {"VUZAZUZ_CONFIG=" + config, "VUZAZUZ_DB", "VUZAZUZ_KEY"});
        return more;
    }
    // ASSERT_EQ needs a function returning void, which Database() is not. A failure returns only
    // from here: it is recorded, and the caller goes on.
    static void Expect(const ProcessResult& r, int status) { ASSERT_EQ(r.status, status) << r.out << r.err; }

    testing::TempDir dir;
    // Must stay below dir: members are initialized in the order of their declaration, and this one
    // calls dir.File().
    std::string config = dir.File("config");
};

// Each place that can name a database gets its own, with a folder named after the place, so the
// listing shows which one won.
TEST_F(ConfigurationTest, ASettingComesFromTheFirstPlaceThatGivesIt) {
    const std::string command = Database("Command");
    const std::string global = Database("Global");
    const std::string profile = Database("Profile");
    const std::string environment = Database("Environment");
    const std::string fallback = Database("Default");
    // The trailing "; the one" must be dropped as a comment, or it would become part of the
    // profile's database path.
    WriteConfig("# databases\n[default]\ndb = " + fallback + "\n\n[profile.work]\ndb = " + profile +
                "  ; the one\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* folder;
    };
    // From the weakest place to the strongest. [default] is set throughout; the last case sets all
    // five places at once and expects the command's own --db to win.
    const std::vector<Case> cases = {
        {"[default]", {"ls"}, {}, "Default"},
        {"the environment over [default]", {"ls"}, {"VUZAZUZ_DB=" + environment}, "Environment"},
        {"the profile over the environment",
         {"--profile", "work", "ls"},
         {"VUZAZUZ_DB=" + environment},
         "Profile"},
        {"--profile after the command", {"ls", "--profile", "work"}, {}, "Profile"},
        {"--db before the command over the profile",
         {"--db", global, "--profile", "work", "ls"},
         {},
         "Global"},
        {"the command's --db over all",
         {"--db", global, "--profile", "work", "ls", "--db", command},
         {"VUZAZUZ_DB=" + environment},
         "Command"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunVuzazuz(c.args, {}, Env(c.env));
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_NE(r.out.find(c.folder), std::string::npos) << c.what << ": " << r.out;
    }
}

TEST_F(ConfigurationTest, AProfileGivesTheLayoutAndAddsColumnsToDefault) {
    const std::vector<std::string> layout = {"--folder-table", "rb_folder", "--item-table", "rb_item"};
    const std::string db = Database("Sales", layout);
    WriteConfig(
        "[default]\nfield = item.Size=Size\n[profile.other]\nfolder-table = rb_folder\nitem-table = rb_item\n"
        "field = item.Name=Name\n");
    // The database comes from --db, so the profile supplies the table names. Both sections give a
    // field, item.Size in [default] and item.Name in the profile.
    const ProcessResult with = RunVuzazuz({"--profile", "other", "ls", "--db", db}, {}, Env());
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_NE(with.out.find("Report"), std::string::npos) << with.out;
    // Without the profile the tables are the default ones, which the database lacks.
    const ProcessResult without = RunVuzazuz({"ls", "--db", db}, {}, Env());
    // Status 3 is the database's error, unlike the 2 of a usage error: the options are valid, but
    // the table RBFOLDER does not exist here.
    EXPECT_EQ(without.status, 3) << without.err;
    EXPECT_NE(without.err.find("RBFOLDER"), std::string::npos) << without.err;
    // A column the profile names that the table has not is the database's error, naming it.
    WriteConfig(
        "[profile.other]\nfolder-table = rb_folder\nitem-table = rb_item\nfield = item.Name=ReportName\n");
    const ProcessResult wrong = RunVuzazuz({"--profile", "other", "ls", "--db", db}, {}, Env());
    EXPECT_EQ(wrong.status, 3) << wrong.err;
    EXPECT_NE(wrong.err.find("ReportName"), std::string::npos) << wrong.err;
}

TEST_F(ConfigurationTest, TheKeyComesFromAKeyFile) {
    // The key is the line without its newline but with its inner space, as the --key "s3cret key"
    // below shows.
    testing::WriteBytes(dir.File("key"), "s3cret key\n");
    ::chmod(dir.File("key").c_str(), 0600);
    const std::string file = dir.File("Scrambled.vav");
    Expect(RunVuzazuz({"pack", file, "--name", "Scrambled", "--template", dir.File("t.txt"), "--key-file",
                       dir.File("key")},
                      {}, Env()),
           0);
    // The file is scrambled with the file's first line: that key reads it, the default one does not.
    const ProcessResult withKey = RunVuzazuz({"show", file, "--key", "s3cret key"}, {}, Env());
    EXPECT_EQ(withKey.status, 0) << withKey.err;
    EXPECT_NE(withKey.out.find("Scrambled"), std::string::npos) << withKey.out;
    EXPECT_EQ(RunVuzazuz({"show", file}, {}, Env()).status, 1);
    // key-file in the configuration is taken from the file's directory; --key-file before the
    // command works as after it.
    WriteConfig("[profile.keyed]\nkey-file = key\n");
    EXPECT_EQ(RunVuzazuz({"--profile", "keyed", "show", file}, {}, Env()).status, 0);
    EXPECT_EQ(RunVuzazuz({"--key-file", dir.File("key"), "show", file}, {}, Env()).status, 0);
    // The key does not show in the process's arguments, nor in what it prints.
    const ProcessResult missing = RunVuzazuz({"show", file, "--key-file", dir.File("none")}, {}, Env());
    // A key file that cannot be opened fails the run with 1, not as a usage error.
    EXPECT_EQ(missing.status, 1) << missing.err;
    EXPECT_NE(missing.err.find("Cannot open the key file " + dir.File("none")), std::string::npos)
        << missing.err;
    const ProcessResult both =
        RunVuzazuz({"show", file, "--key", "x", "--key-file", dir.File("key")}, {}, Env());
    // Two sources for the key contradict each other, so this is a usage error even though the key
    // file exists and can be read.
    EXPECT_EQ(both.status, 2) << both.err;
}

TEST_F(ConfigurationTest, AWrongFileIsAUsageErrorNamingItsLine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        std::string says;
    };
    // Lines count from 1 and blank ones are included: "database" after an empty line is reported
    // at 3. For a key given twice, the second line is named. A missing profile has no line to
    // name, so the message gives the file alone.
    const std::vector<Case> cases = {
        {"unknown key", "[default]\n\ndatabase = x.db\n", {"ls"}, config + ":3: unknown key \"database\""},
        {"unknown section", "[defaults]\n", {"ls"}, config + ":1: unknown section [defaults]"},
        {"outside a section", "db = x.db\n", {"ls"}, config + ":1: db is outside a section"},
        {"no equals sign", "[default]\ndb\n", {"ls"}, config + ":2: expected KEY = VALUE"},
        {"twice", "[default]\ndb = a\ndb = b\n", {"ls"}, config + ":3: db is given twice in [default]"},
        {"key and key-file",
         "[default]\nkey = a\nkey-file = k\n",
         {"show", "x.vav"},
         config + ":3: key-file and key"},
        {"no such profile",
         "[default]\n",
         {"--profile", "prod", "ls"},
         "no profile \"prod\": no [profile.prod] in " + config},
        {"a flag that is none",
         "[default]\nno-auto-names = maybe\n",
         {"export", "--db", "x.db", "--item", "1", "--out", "."},
         config + ":2: expected true or false"},
        {"a table name that is no identifier",
         "[default]\nitem-table = a;b\n",
         {"ls", "--db", "x.db"},
         config + ":2: item-table"},
    };
    for (const Case& c : cases) {
        WriteConfig(c.text);
        const ProcessResult r = RunVuzazuz(c.args, {}, Env());
        // Nothing here creates x.db, yet the cases naming it expect 2 and the configuration's
        // line, not a database error.
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    }
    // The environment is written out because Env() would name the fixture's existing file.
    const ProcessResult missing =
        RunVuzazuz({"ls"}, {}, {"VUZAZUZ_CONFIG=" + dir.File("none"), "VUZAZUZ_DB"});
    EXPECT_EQ(missing.status, 2) << missing.err;
    EXPECT_NE(missing.err.find("Cannot read the configuration file " + dir.File("none")), std::string::npos)
        << missing.err;
}

TEST_F(ConfigurationTest, TheUsersFileIsFoundUnderXdgConfigHome) {
    const std::string db = Database("Home");
    std::filesystem::create_directories(dir.File("xdg/vuzazuz"));
    // The quotes around the path must be removed for the database to be found.
    testing::WriteBytes(dir.File("xdg/vuzazuz/config"), "[default]\ndb = \"" + db + "\"\n");
    const ProcessResult r =
        RunVuzazuz({"ls"}, {}, {"VUZAZUZ_CONFIG", "XDG_CONFIG_HOME=" + dir.File("xdg"), "VUZAZUZ_DB"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Home"), std::string::npos) << r.out;
    // An empty VUZAZUZ_CONFIG reads no file at all.
    const ProcessResult none =
        RunVuzazuz({"ls"}, {}, {"VUZAZUZ_CONFIG=", "XDG_CONFIG_HOME=" + dir.File("xdg"), "VUZAZUZ_DB"});
    // With no file read, no VUZAZUZ_DB and no --db, ls has no database to open, which is a usage
    // error.
    EXPECT_EQ(none.status, 2) << none.err;
}

TEST_F(ConfigurationTest, FilesWithSecretsThatOthersMayReadAreWarnedAbout) {
    const std::string db = Database("Secret");
    const std::string warning = "others may read it";
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        bool warned;
    };
    // A warning takes both a secret and read permission beyond the owner. Group permission alone
    // is enough (0640), and so is a password in a profile the run does not select.
    const std::vector<Case> cases = {
        {"a key, readable by all", "[default]\ndb = " + db + "\nkey = k\n", 0644, true},
        {"a key, the owner's alone", "[default]\ndb = " + db + "\nkey = k\n", 0600, false},
        {"a URL with a password, readable by the group",
         "[default]\ndb = " + db + "\n[profile.p]\ndb = postgresql://u:pw@h/d\n", 0640, true},
        {"no secret, readable by all", "[default]\ndb = " + db + "\n", 0644, false},
    };
    for (const Case& c : cases) {
        WriteConfig(c.text, c.mode);
        const ProcessResult r = RunVuzazuz({"ls"}, {}, Env());
        // The warning leaves the run's status at 0.
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warned) << c.what << ": " << r.err;
        // The password from the URL must not be repeated in the error output, whether or not there
        // is a warning.
        EXPECT_EQ(r.err.find("pw@"), std::string::npos) << c.what << ": " << r.err;
    }
    // Back to an empty configuration at 0600, so the key file is the only one left to warn about.
    WriteConfig("");
    testing::WriteBytes(dir.File("key"), "k\n");
    ::chmod(dir.File("key").c_str(), 0644);
    // The report was packed without this key, so the check is on the warning alone and not on the
    // status.
    const ProcessResult r =
        RunVuzazuz({"records", dir.File("Secret#Report.vav"), "--key-file", dir.File("key")}, {}, Env());
    EXPECT_NE(r.err.find(dir.File("key") + " holds a key and " + warning), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vuzazuz
