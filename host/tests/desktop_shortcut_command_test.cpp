/*
 * Checks create_desktop_shortcut through a recording DesktopKeybindings. A valid hotkey and
 * program path give exactly one bind_command call, carrying the shortcut name, a GNOME-style
 * accelerator and the quoted pick command, and the answer is null. A missing keybindings object,
 * an unusable hotkey or an unknown program path are refused before any call, and a failure text
 * from the desktop is passed through unchanged.
 */
#include "core/desktop_shortcut_command.h"

#include <gtest/gtest.h>

#include <vector>

namespace lirra {
namespace {

struct Bound {
  std::string name, accelerator, command;
};

class RecordingKeybindings : public platform::DesktopKeybindings {
 public:
  std::optional<std::string> bind_command(const std::string& name, const std::string& accelerator,
                                          const std::string& command) override {
    calls.push_back({name, accelerator, command});
    // Returning failure lets a test make the desktop refuse the binding; nothing means success.
    return failure;
  }
  std::vector<Bound> calls;
  std::optional<std::string> failure;
};

TEST(CreateDesktopShortcut, BindsTheChosenKeysToTheProgramsPickCommand) {
  RecordingKeybindings keybindings;
  const auto result = create_desktop_shortcut(&keybindings, "CommandOrControl+Alt+V", "/opt/Lirra Apps/lirra");
  ASSERT_FALSE(result.is_error()) << result.error_text();
  EXPECT_TRUE(result.json().is_null());
  ASSERT_EQ(keybindings.calls.size(), 1u);
  EXPECT_EQ(keybindings.calls[0].name, "Lirra Quick Pick");
  EXPECT_EQ(keybindings.calls[0].accelerator, "<Control><Alt>v");
  // The path has a space, so it is single-quoted before --pick.
  EXPECT_EQ(keybindings.calls[0].command, "'/opt/Lirra Apps/lirra' --pick");
}

TEST(CreateDesktopShortcut, SaysWhyNothingWasAdded) {
  RecordingKeybindings keybindings;
  struct Case {
    platform::DesktopKeybindings* keybindings;
    const char* hotkey;
    std::optional<std::string> program;
    const char* error;
  } cases[] = {
      {nullptr, "Control+Shift+V", "/usr/bin/lirra", "This desktop has no keyboard settings Lirra can add the shortcut to"},
      {&keybindings, "Control+Shift+", "/usr/bin/lirra", "Lirra can't use Control+Shift+ as a shortcut"},
      {&keybindings, "Control+Shift+V", std::nullopt, "Lirra can't find its own program file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hotkey);
    const auto result = create_desktop_shortcut(c.keybindings, c.hotkey, c.program);
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error_text(), c.error);
  }
  // One recorder is shared by all rows, so an empty list shows that no refusal reached the
  // desktop.
  EXPECT_TRUE(keybindings.calls.empty());
}

TEST(CreateDesktopShortcut, PassesTheDesktopsRefusalOnToTheUser) {
  RecordingKeybindings keybindings;
  keybindings.failure = "Lirra couldn't add the shortcut to GNOME's keyboard settings";
  const auto result = create_desktop_shortcut(&keybindings, "Control+Shift+V", "/usr/bin/lirra");
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), *keybindings.failure);
}

}  // namespace
}  // namespace lirra
