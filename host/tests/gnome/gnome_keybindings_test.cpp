// GNOME's custom shortcuts as Lirra writes them, through GSettings with
// GNOME's installed schemas and the in-memory store (GSETTINGS_BACKEND=memory,
// set by CTest): what the settings daemon would read afterwards.
#include "platform/freedesktop/gnome_keybindings.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/desktop_shortcuts.h"

namespace lirra::platform::freedesktop {
namespace {

// This schema holds the list of custom shortcut paths.
constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
// This relocatable schema holds one shortcut's name, command and binding at a path.
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const std::string kRoot = kGnomeKeybindingsRoot;

// A relocatable schema needs an explicit path. The caller owns the returned object and must unref
// it.
GSettings* entry_at(const std::string& path) { return g_settings_new_with_path(kEntrySchema, path.c_str()); }

std::vector<std::string> listed() {
  GSettings* settings = g_settings_new(kListSchema);
  gchar** values = g_settings_get_strv(settings, "custom-keybindings");
  std::vector<std::string> list;
  // The string array ends with a null entry and is freed as a whole with g_strfreev.
  for (gchar** v = values; *v; ++v) list.emplace_back(*v);
  g_strfreev(values);
  g_object_unref(settings);
  return list;
}

void set_list(const std::vector<std::string>& list) {
  std::vector<const gchar*> values;
  // g_settings_set_strv expects a null-terminated array, so a nullptr is added after the paths.
  // The strings stay owned by list.
  for (const auto& path : list) values.push_back(path.c_str());
  values.push_back(nullptr);
  GSettings* settings = g_settings_new(kListSchema);
  g_settings_set_strv(settings, "custom-keybindings", values.data());
  g_object_unref(settings);
}

std::string value(const std::string& path, const char* key) {
  GSettings* entry = entry_at(path);
  gchar* text = g_settings_get_string(entry, key);
  // The text is copied before g_free releases it.
  std::string result = text;
  g_free(text);
  g_object_unref(entry);
  return result;
}

void write_entry(const std::string& path, const char* name, const char* command, const char* binding) {
  GSettings* entry = entry_at(path);
  g_settings_set_string(entry, "name", name);
  g_settings_set_string(entry, "command", command);
  g_settings_set_string(entry, "binding", binding);
  g_object_unref(entry);
}

// Two of the user's shortcuts are set up first, so the test can check that binding appends a third
// path after them and leaves their values unchanged. bind_command returns nullopt on success.
TEST(GnomeKeybindings, AppendsLirrasShortcutAndLeavesTheUsersOwnUntouched) {
  ASSERT_TRUE(GnomeKeybindings::available()) << "GNOME's keyboard schemas are not installed";
  write_entry(kRoot + "custom0/", "Terminal", "gnome-terminal", "<Super>t");
  write_entry(kRoot + "custom1/", "Browser", "firefox", "<Super>b");
  set_list({kRoot + "custom0/", kRoot + "custom1/"});

  GnomeKeybindings keybindings;
  ASSERT_EQ(keybindings.bind_command("Lirra Quick Pick", "<Control><Shift>v", "/usr/bin/lirra --pick"), std::nullopt);

  EXPECT_EQ(listed(), (std::vector<std::string>{kRoot + "custom0/", kRoot + "custom1/", kRoot + "lirra-quick-pick/"}));
  const std::string ours = kRoot + "lirra-quick-pick/";
  EXPECT_EQ(value(ours, "name"), "Lirra Quick Pick");
  EXPECT_EQ(value(ours, "command"), "/usr/bin/lirra --pick");
  EXPECT_EQ(value(ours, "binding"), "<Control><Shift>v");
  EXPECT_EQ(value(kRoot + "custom0/", "command"), "gnome-terminal");
  EXPECT_EQ(value(kRoot + "custom1/", "binding"), "<Super>b");

  // Again, with other keys: the same entry changes, no second one appears.
  ASSERT_EQ(keybindings.bind_command("Lirra Quick Pick", "<Control><Alt>v", "/usr/bin/lirra --pick"), std::nullopt);
  // A second bind with a new key combination updates the same entry in place, so the list still
  // has three paths.
  EXPECT_EQ(listed().size(), 3u);
  EXPECT_EQ(value(ours, "binding"), "<Control><Alt>v");
}

}  // namespace
}  // namespace lirra::platform::freedesktop
