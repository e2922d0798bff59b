/*
 * Tests the pure helpers behind starting the program at login through a desktop entry. They cover
 * building the entry text for a program path, reading the enabled switches and the program back
 * out of it, and spotting versioned install folders. They also cover choosing a program path that
 * lasts across updates and check_autostart's verdict on an existing entry. File access is replaced
 * by a Runnable predicate built from a fixed set of paths, so the tests never touch the disk.
 */
#include <gtest/gtest.h>

#include "core/autostart.h"

#include <set>

namespace lirra {
namespace {

// The expected name is compared whole, identifier and extension together.
TEST(Autostart, FileIsNamedAfterTheIdentifier) { EXPECT_EQ(autostart_file_name(), "sg.tessel.lirra.desktop.desktop"); }

// exec_line is the whole Exec line expected in the entry, or nothing when autostart_entry must
// refuse the path.
struct ExecCase {
  const char* name;
  std::string program;
  std::optional<std::string> exec_line;  // nothing: no entry can be written
};

void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

// Besides the Exec line, each accepted path must give an entry that starts with the group header,
// holds the Type and Name keys, reads as enabled and gives the same program back, so writer and
// reader agree.
TEST_P(AutostartExec, QuotesTheProgramAndPassesHidden) {
  const auto& c = GetParam();
  auto entry = autostart_entry(c.program);
  ASSERT_EQ(entry.has_value(), c.exec_line.has_value());
  if (!entry) return;
  EXPECT_TRUE(entry->starts_with("[Desktop Entry]\n"));
  EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry->find("\nName=Lirra\n"), std::string::npos);
  // Wrapping the expected line in newlines makes the search match a whole line, so a line with
  // extra arguments or a different prefix fails.
  EXPECT_NE(entry->find("\n" + *c.exec_line + "\n"), std::string::npos) << *entry;
  EXPECT_TRUE(autostart_entry_enabled(*entry));
  // The program read back from the entry is the one written into it.
  EXPECT_EQ(autostart_entry_program(*entry), c.program);
}

// Only absolute, valid UTF-8 paths without a newline produce an entry: the last three rows expect
// nothing. The "utf8" row shows non-ASCII bytes written through unescaped.
INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExec,
    ::testing::Values(
        ExecCase{"plain", "/usr/bin/lirra", R"(Exec="/usr/bin/lirra" --hidden)"},
        ExecCase{"space", "/opt/My Apps/lirra", R"(Exec="/opt/My Apps/lirra" --hidden)"},
        // " ` $ \ are escaped inside the quotes, then every backslash is doubled
        // by the value escape; % is doubled so it is no field code.
        ExecCase{"reserved", "/o/a\"b`c$d\\e%f", R"(Exec="/o/a\\"b\\`c\\$d\\\\e%%f" --hidden)"},
        ExecCase{"utf8", "/home/z\xC3\xBC/lirra", "Exec=\"/home/z\xC3\xBC/lirra\" --hidden"},
        ExecCase{"newline", "/o/a\nb", std::nullopt},
        ExecCase{"not_utf8", "/o/\xFF", std::nullopt},
        ExecCase{"relative", "lirra", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct EnabledCase {
  const char* name;
  const char* text;
  bool enabled;
};

void PrintTo(const EnabledCase& c, std::ostream* out) { *out << c.name; }

class AutostartEnabled : public ::testing::TestWithParam<EnabledCase> {};

// The rows expect that only keys inside the [Desktop Entry] group count. Lines starting with # are
// skipped, Hidden=false keeps the entry enabled, and CRLF line ends and spaces around = are
// accepted, as the gnome_off row shows.
TEST_P(AutostartEnabled, ReadsTheSwitchesOfTheMainGroup) {
  EXPECT_EQ(autostart_entry_enabled(GetParam().text), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AutostartEnabled,
    ::testing::Values(EnabledCase{"plain", "[Desktop Entry]\nExec=x\n", true},
                      EnabledCase{"hidden", "[Desktop Entry]\nHidden=true\n", false},
                      EnabledCase{"hidden_false", "[Desktop Entry]\nHidden=false\n", true},
                      EnabledCase{"gnome_off", "[Desktop Entry]\r\nX-GNOME-Autostart-enabled = false\r\n", false},
                      EnabledCase{"other_group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
                      EnabledCase{"comment", "[Desktop Entry]\n# Hidden=true\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramCase {
  const char* name;
  const char* text;
  std::optional<std::string> program;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class AutostartProgram : public ::testing::TestWithParam<ProgramCase> {};

// The rows expect that only the first Exec of the main group counts and that a value which is
// empty or has an open quote gives nothing. In "escaped_quote" the value unescape turns \\" into
// \", and the quote rule then turns that into a plain ". In "percent" %% becomes % and the
// unquoted %U after the space is a separate argument.
TEST_P(AutostartProgram, ReadsTheFirstArgumentOfExec) {
  EXPECT_EQ(autostart_entry_program(GetParam().text), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AutostartProgram,
    ::testing::Values(
        ProgramCase{"bare", "[Desktop Entry]\nExec=/usr/bin/lirra --hidden\n", "/usr/bin/lirra"},
        ProgramCase{"bare_name", "[Desktop Entry]\nExec=lirra\n", "lirra"},
        ProgramCase{"quoted_space", "[Desktop Entry]\nExec=\"/opt/My Apps/lirra\" --hidden\n", "/opt/My Apps/lirra"},
        // \s is a space once the value is read, and an unquoted space ends the program.
        ProgramCase{"value_escape_space", "[Desktop Entry]\nExec=/opt/My\\sApps/lirra --hidden\n", "/opt/My"},
        ProgramCase{"escaped_quote", R"([Desktop Entry]
Exec="/o/a\\"b" --hidden
)", "/o/a\"b"},
        ProgramCase{"percent", "[Desktop Entry]\nExec=/o/100%%/lirra %U\n", "/o/100%/lirra"},
        ProgramCase{"first_exec_wins", "[Desktop Entry]\nExec=/a/lirra\nExec=/b/lirra\n", "/a/lirra"},
        ProgramCase{"other_group_only", "[Desktop Entry]\nName=Lirra\n[Desktop Action x]\nExec=/a/lirra\n", std::nullopt},
        ProgramCase{"no_exec", "[Desktop Entry]\nName=Lirra\n", std::nullopt},
        ProgramCase{"empty_exec", "[Desktop Entry]\nExec=\n", std::nullopt},
        ProgramCase{"open_quote", "[Desktop Entry]\nExec=\"/a/lirra --hidden\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// This table has no names or PrintTo, so rows are named by index and the path is streamed with
// each failure instead.
struct VersionedCase {
  const char* path;
  bool versioned;
};

class AutostartVersioned : public ::testing::TestWithParam<VersionedCase> {};

// The rows expect a path to be versioned when a version folder, such as 0.1.0 or 1.2.3-beta.1,
// sits between lib/lirra and bin/lirra, even in a relative path. "current" and other product
// folders are not versioned.
TEST_P(AutostartVersioned, KnowsTheFoldersAnUpdateRemoves) {
  EXPECT_EQ(is_versioned_program_path(GetParam().path), GetParam().versioned) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartVersioned,
    ::testing::Values(VersionedCase{"/home/ann/.local/lib/lirra/0.1.0/bin/lirra", true},
                      VersionedCase{"/home/ann/.local/lib/lirra/1.2.3-beta.1/bin/lirra", true},
                      VersionedCase{"/home/ann/.local/lib/lirra/current/bin/lirra", false},
                      VersionedCase{"/home/ann/.local/bin/lirra", false},
                      VersionedCase{"/usr/bin/lirra", false},
                      VersionedCase{"/home/ann/src/lirra/build/lirra", false},
                      VersionedCase{"/opt/lib/other/0.1.0/bin/lirra", false},
                      VersionedCase{"lib/lirra/0.1.0/bin/lirra", true}));

// A file system of a few executable paths.
Runnable only(std::set<std::string> paths) {
  // The set is moved into the lambda, so the predicate owns its paths. A path runs only if it is
  // in the set as exactly the same string, with no normalising.
  return [paths = std::move(paths)](const std::string& p) { return paths.contains(p); };
}

// A per-user install: the versioned folder that is running, the launcher beside it, and the
// "current" link to the active version.
const std::string kRunning = "/home/ann/.local/lib/lirra/0.1.1/bin/lirra";
const std::string kLauncher = "/home/ann/.local/bin/lirra";
const std::string kCurrent = "/home/ann/.local/lib/lirra/current/bin/lirra";

TEST(AutostartStablePath, PerUserInstallStartsItsLauncher) {
  EXPECT_EQ(stable_program_path(kRunning, only({kRunning, kLauncher, kCurrent})), kLauncher);
}

// The second call gives the current link even when nothing is runnable, so this choice does not
// depend on the predicate.
TEST(AutostartStablePath, PerUserInstallWithoutLauncherStartsTheCurrentLink) {
  EXPECT_EQ(stable_program_path(kRunning, only({kRunning, kCurrent})), kCurrent);
  EXPECT_EQ(stable_program_path(kRunning, only({})), kCurrent);
}

// Copies outside a versioned folder keep their own path even when the per-user launcher exists,
// and this includes the current link itself.
TEST(AutostartStablePath, OtherCopiesStartFromWhereTheyRun) {
  for (const std::string& running : {std::string("/usr/bin/lirra"), std::string("/home/ann/src/lirra/build/lirra"), kCurrent})
    EXPECT_EQ(stable_program_path(running, only({running, kLauncher})), running);
}

// starts: whether the login session would start the program; repair: whether the entry should be
// written again.
struct CheckCase {
  const char* name;
  std::optional<std::string> exec;  // the entry's Exec line; nothing: no entry
  const char* extra;                // more lines of the main group
  bool starts;
  bool repair;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class AutostartCheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(AutostartCheckTable, SwitchShowsOnlyWhatTheSessionWouldStart) {
  const auto& c = GetParam();
  std::optional<std::string> text;
  // Every row's lines land in the main group after the fixed Type and Name keys; no exec means no
  // entry file at all.
  if (c.exec) text = "[Desktop Entry]\nType=Application\nName=Lirra\n" + *c.exec + "\n" + c.extra;
  // The running version's folder and the launcher exist; the old version's folder is gone.
  const auto runnable = only({kRunning, kLauncher, kCurrent, "/usr/bin/lirra"});
  // The launcher path is passed as the second argument, and the runnable set holds the paths the
  // rows expect to exist.
  const AutostartCheck check = check_autostart(text, kLauncher, runnable);
  EXPECT_EQ(check.starts, c.starts);
  EXPECT_EQ(check.repair, c.repair);
}

// Taken together, the rows expect starts only when the entry is enabled and its program runs. They
// expect repair only when an enabled entry's program is missing, cannot be read or sits in a
// versioned folder. A disabled entry is never repaired, even when its program is gone.
INSTANTIATE_TEST_SUITE_P(
    Entries, AutostartCheckTable,
    ::testing::Values(
        CheckCase{"no_entry", std::nullopt, "", false, false},
        CheckCase{"stable", "Exec=\"/home/ann/.local/bin/lirra\" --hidden", "", true, false},
        CheckCase{"stable_hidden", "Exec=\"/home/ann/.local/bin/lirra\" --hidden", "Hidden=true\n", false, false},
        CheckCase{"stable_gnome_off", "Exec=\"/home/ann/.local/bin/lirra\" --hidden", "X-GNOME-Autostart-enabled=false\n", false, false},
        // An older version wrote its own folder, which the update removed.
        CheckCase{"old_version_gone", "Exec=\"/home/ann/.local/lib/lirra/0.1.0/bin/lirra\" --hidden", "", false, true},
        // Still there today, gone after the next update.
        CheckCase{"running_version", "Exec=\"/home/ann/.local/lib/lirra/0.1.1/bin/lirra\" --hidden", "", true, true},
        // Switched off by the user: left as it is.
        CheckCase{"old_version_hidden", "Exec=\"/home/ann/.local/lib/lirra/0.1.0/bin/lirra\" --hidden", "Hidden=true\n", false, false},
        CheckCase{"program_gone", "Exec=/home/ann/old-build/lirra --hidden", "", false, true},
        // Another copy that does run (the package): the user's to keep.
        CheckCase{"other_copy_runs", "Exec=/usr/bin/lirra --hidden", "", true, false},
        CheckCase{"no_exec", "Comment=no program", "", false, true},
        CheckCase{"open_quote", "Exec=\"/home/ann/.local/bin/lirra --hidden", "", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lirra
