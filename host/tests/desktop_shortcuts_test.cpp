/*
 * Checks the pieces that turn an accelerator into a desktop shortcut: parse_accelerator and its
 * two spellings, portal_trigger and gnome_accelerator; the shell quoting done by
 * pick_command_line; and plan_gnome_keybinding, which picks the GNOME custom keybinding path for
 * the pick command and the list of paths to store. The plan keeps every listed user entry. It
 * reuses a listed entry that already runs the command, or Lirra's own path, and otherwise appends
 * Lirra's own path.
 */
#include "core/desktop_shortcuts.h"

#include <gtest/gtest.h>

namespace lirra {
namespace {

// Held as a std::string so paths can be built with +.
const std::string kRoot = kGnomeKeybindingsRoot;

struct WordsCase {
  const char* accelerator;
  const char* trigger;  // nullptr: none
  const char* gnome;
};

TEST(DesktopShortcuts, WritesTheShortcutInEachDesktopsOwnWords) {
  const WordsCase cases[] = {
      {"CommandOrControl+Shift+V", "CTRL+SHIFT+v", "<Control><Shift>v"},
      {"Control+Alt+Space", "CTRL+ALT+space", "<Control><Alt>space"},
      {"Super+Enter", "LOGO+Return", "<Super>Return"},
      {"Alt+PageDown", "ALT+Page_Down", "<Alt>Page_Down"},
      {"Control+F12", "CTRL+F12", "<Control>F12"},
      {"Control+Shift+Numpad7", "CTRL+SHIFT+KP_7", "<Control><Shift>KP_7"},
      {"Control+-", "CTRL+minus", "<Control>minus"},
      {"Control+[", "CTRL+bracketleft", "<Control>bracketleft"},
      {"Control+Shift+5", "CTRL+SHIFT+5", "<Control><Shift>5"},
      {"Control+PrintScreen", "CTRL+Print", "<Control>Print"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelerator);
    const auto accelerator = parse_accelerator(c.accelerator);
    ASSERT_TRUE(accelerator);
    EXPECT_EQ(portal_trigger(*accelerator), std::optional<std::string>(c.trigger));
    EXPECT_EQ(gnome_accelerator(*accelerator), std::optional<std::string>(c.gnome));
  }
}

TEST(DesktopShortcuts, AKeyWithoutAKeySymbolNameGivesNothingRatherThanAWrongBinding) {
  // Built by hand to skip parse_accelerator, so the converters themselves must refuse key names
  // they have no spelling for.
  Accelerator odd{true, false, false, false, "F99x"};
  EXPECT_FALSE(portal_trigger(odd));
  EXPECT_FALSE(gnome_accelerator(odd));
  odd.key = "Numpad";
  EXPECT_FALSE(gnome_accelerator(odd));
}

TEST(DesktopShortcuts, QuotesTheProgramPathOnlyWhenItMustAndSafelyWhenItDoes) {
  EXPECT_EQ(pick_command_line("/usr/bin/lirra"), "/usr/bin/lirra --pick");
  EXPECT_EQ(pick_command_line("/home/ana/My Apps/lirra"), "'/home/ana/My Apps/lirra' --pick");
  // A single quote inside is written as close-quote, escaped quote, reopen-quote, the usual POSIX
  // shell idiom.
  EXPECT_EQ(pick_command_line("/home/o'neil/lirra"), "'/home/o'\\''neil/lirra' --pick");
  // Inside single quotes the shell does not expand $( ), so the text stays literal.
  EXPECT_EQ(pick_command_line("/opt/$(rm -rf ~)/lirra"), "'/opt/$(rm -rf ~)/lirra' --pick");
}

TEST(GnomeKeybindingPlan, AppendsAfterTheUsersOwnShortcutsAndKeepsThemAll) {
  const std::vector<std::string> users{kRoot + "custom0/", kRoot + "custom1/"};
  const auto plan = plan_gnome_keybinding(
      users, {{kRoot + "custom0/", "firefox"}, {kRoot + "custom1/", "gnome-terminal"}}, "/usr/bin/lirra --pick");
  // No listed entry runs the command, so the plan uses Lirra's own path and appends it after the
  // user's entries.
  EXPECT_EQ(plan.path, kRoot + "lirra-quick-pick/");
  EXPECT_TRUE(plan.list_changed);
  EXPECT_EQ(plan.list, (std::vector<std::string>{kRoot + "custom0/", kRoot + "custom1/", kRoot + "lirra-quick-pick/"}));
}

TEST(GnomeKeybindingPlan, AnEmptyListGetsJustLirrasEntry) {
  const auto plan = plan_gnome_keybinding({}, {}, "/usr/bin/lirra --pick");
  EXPECT_EQ(plan.list, std::vector<std::string>{kRoot + "lirra-quick-pick/"});
  EXPECT_TRUE(plan.list_changed);
}

TEST(GnomeKeybindingPlan, PressingTheButtonAgainReusesTheEntryInsteadOfAddingASecond) {
  const std::vector<std::string> list{kRoot + "custom0/", kRoot + "custom3/"};
  const auto plan =
      plan_gnome_keybinding(list, {{kRoot + "custom0/", "firefox"}, {kRoot + "custom3/", "/usr/bin/lirra --pick"}},
                            "/usr/bin/lirra --pick");
  // custom3 already runs the exact command, so it is reused and the list stays as it was.
  EXPECT_EQ(plan.path, kRoot + "custom3/");
  EXPECT_FALSE(plan.list_changed);
  EXPECT_EQ(plan.list, list);
}

TEST(GnomeKeybindingPlan, LirrasOwnEntryWithAnOldProgramPathIsUpdatedNotDuplicated) {
  const std::vector<std::string> list{kRoot + "custom0/", kRoot + "lirra-quick-pick/"};
  const auto plan = plan_gnome_keybinding(
      list, {{kRoot + "custom0/", "firefox"}, {kRoot + "lirra-quick-pick/", "/old/place/lirra --pick"}},
      "/usr/bin/lirra --pick");
  // Lirra's own path is reused because of its name, even though it holds an old command.
  EXPECT_EQ(plan.path, kRoot + "lirra-quick-pick/");
  EXPECT_FALSE(plan.list_changed);
  EXPECT_EQ(plan.list, list);
}

TEST(GnomeKeybindingPlan, AnUnlistedEntryRunningTheCommandDoesNotCountAndNoListedPathIsReused) {
  // The daemon only runs listed entries: a leftover outside the list is no
  // shortcut to reuse, and the user's listed entries stay as they are.
  const std::vector<std::string> list{kRoot + "custom0/"};
  const auto plan =
      plan_gnome_keybinding(list, {{kRoot + "custom9/", "/usr/bin/lirra --pick"}, {kRoot + "custom0/", "firefox"}},
                            "/usr/bin/lirra --pick");
  // custom9 runs the command but is not listed, so it is ignored and Lirra's own path is appended,
  // making two entries.
  EXPECT_EQ(plan.path, kRoot + "lirra-quick-pick/");
  EXPECT_EQ(plan.list.front(), kRoot + "custom0/");
  EXPECT_EQ(plan.list.size(), 2u);
}

}  // namespace
}  // namespace lirra
