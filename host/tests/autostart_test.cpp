#include <gtest/gtest.h>

#include "core/autostart.h"

namespace lirra {
namespace {

TEST(Autostart, FileIsNamedAfterTheIdentifier) { EXPECT_EQ(autostart_file_name(), "sg.tessel.lirra.desktop.desktop"); }

struct ExecCase {
  const char* name;
  std::string program;
  std::optional<std::string> exec_line;  // nothing: no entry can be written
};

void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(AutostartExec, QuotesTheProgramAndPassesHidden) {
  const auto& c = GetParam();
  auto entry = autostart_entry(c.program);
  ASSERT_EQ(entry.has_value(), c.exec_line.has_value());
  if (!entry) return;
  EXPECT_TRUE(entry->starts_with("[Desktop Entry]\n"));
  EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(entry->find("\nName=Lirra\n"), std::string::npos);
  EXPECT_NE(entry->find("\n" + *c.exec_line + "\n"), std::string::npos) << *entry;
  EXPECT_TRUE(autostart_entry_enabled(*entry));
}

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

}  // namespace
}  // namespace lirra
