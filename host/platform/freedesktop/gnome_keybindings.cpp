#include "platform/freedesktop/gnome_keybindings.h"

#include <gio/gio.h>
// The backend in use is asked for by name, which GLib keeps behind this switch.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/desktop_shortcuts.h"

namespace lirra::platform::freedesktop {

namespace {

constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";
constexpr const char* kCantSave = "Lirra couldn't add the shortcut to GNOME's keyboard settings";

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// Looking a schema up first matters: GSettings ends the process when asked
// for one that is not installed.
Schema find_schema(const char* id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

std::vector<std::string> read_list(GSettings* settings, const char* key) {
  std::vector<std::string> list;
  gchar** values = g_settings_get_strv(settings, key);
  for (gchar** value = values; value && *value; ++value) list.emplace_back(*value);
  g_strfreev(values);
  return list;
}

std::string read_string(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

// GNOME keeps its settings in dconf; without that backend GSettings keeps
// them in memory and they would vanish with the program. Tests ask for the
// memory backend by name.
bool settings_persist() {
  GSettingsBackend* backend = g_settings_backend_get_default();
  const bool memory = std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
  g_object_unref(backend);
  const char* asked = std::getenv("GSETTINGS_BACKEND");
  return !memory || (asked && std::strcmp(asked, "memory") == 0);
}

}  // namespace

bool GnomeKeybindings::available() { return find_schema(kListSchema) && find_schema(kEntrySchema); }

std::optional<std::string> GnomeKeybindings::bind_command(const std::string& name, const std::string& accelerator,
                                                          const std::string& command) {
  Schema list_schema = find_schema(kListSchema);
  Schema entry_schema = find_schema(kEntrySchema);
  if (!list_schema || !entry_schema) return "This desktop has no GNOME keyboard settings to add the shortcut to";
  if (!settings_persist()) return kCantSave;
  Settings list_settings(g_settings_new_full(list_schema.get(), nullptr, nullptr));
  const std::vector<std::string> list = read_list(list_settings.get(), kListKey);
  std::vector<GnomeKeybinding> entries;
  for (const auto& path : list) {
    if (path.empty() || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos) continue;
    Settings entry(g_settings_new_full(entry_schema.get(), nullptr, path.c_str()));
    entries.push_back({path, read_string(entry.get(), "command")});
  }
  const GnomeKeybindingPlan plan = plan_gnome_keybinding(list, entries, command);

  // The entry is complete before the list names it, so the settings daemon
  // never sees half a shortcut.
  Settings entry(g_settings_new_full(entry_schema.get(), nullptr, plan.path.c_str()));
  if (!g_settings_set_string(entry.get(), "name", name.c_str()) ||
      !g_settings_set_string(entry.get(), "command", command.c_str()) ||
      !g_settings_set_string(entry.get(), "binding", accelerator.c_str()))
    return kCantSave;
  if (plan.list_changed) {
    std::vector<const gchar*> values;
    for (const auto& path : plan.list) values.push_back(path.c_str());
    values.push_back(nullptr);
    if (!g_settings_set_strv(list_settings.get(), kListKey, values.data())) return kCantSave;
  }
  g_settings_sync();
  return std::nullopt;
}

}  // namespace lirra::platform::freedesktop
