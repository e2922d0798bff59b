#include "core/prefs_file.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app_config.h"
#include "core/json.h"

namespace lirra {

namespace {

// Walks the parser's events instead of building a document: the library would
// silently keep the last of two equal keys, and a repeated `paused` or
// `hotkey` must make the file invalid.
class PrefsReader final : public nlohmann::json_sax<Json> {
 public:
  std::optional<bool> paused;
  std::optional<std::string> hotkey;
  std::optional<std::string> sync_server;

  bool null() override { return scalar(Kind::Other); }
  bool boolean(bool value) override {
    if (depth_ == 1 && awaiting_ == Field::Paused) paused = value;
    return scalar(Kind::Boolean);
  }
  bool number_integer(number_integer_t) override { return scalar(Kind::Other); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
  bool string(string_t& value) override {
    if (depth_ == 1 && awaiting_ == Field::Hotkey) hotkey = value;
    if (depth_ == 1 && awaiting_ == Field::SyncServer) sync_server = value;
    return scalar(Kind::String);
  }
  bool binary(binary_t&) override { return scalar(Kind::Other); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (!value_allowed(Kind::Other)) return false;
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (name == "paused") return expect(Field::Paused, seen_paused_);
    if (name == "hotkey") return expect(Field::Hotkey, seen_hotkey_);
    if (name == "syncServer") return expect(Field::SyncServer, seen_sync_server_);
    awaiting_ = Field::None;  // any other key: its value is skipped, whatever it is
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return false;  // the file must hold an object
    if (!value_allowed(Kind::Other)) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Field { None, Paused, Hotkey, SyncServer };
  enum class Kind { Boolean, String, Other };

  bool expect(Field field, bool& seen) {
    if (seen) return false;
    seen = true;
    awaiting_ = field;
    return true;
  }

  // A value that starts at the top level of the object answers the key before
  // it; only `paused` and `hotkey` care about its type.
  bool value_allowed(Kind kind) {
    if (depth_ != 1) return true;
    const Field field = awaiting_;
    awaiting_ = Field::None;
    if (field == Field::Paused) return kind == Kind::Boolean;
    if (field == Field::Hotkey || field == Field::SyncServer) return kind == Kind::String;
    return true;
  }

  bool scalar(Kind kind) {
    if (depth_ == 0) return false;  // a bare value is not an object
    return value_allowed(kind);
  }

  int depth_ = 0;
  Field awaiting_ = Field::None;
  bool seen_paused_ = false;
  bool seen_hotkey_ = false;
  bool seen_sync_server_ = false;
};

}  // namespace

std::optional<Prefs> parse_prefs(std::string_view text) {
  // The parser would skip a byte-order mark; only white space may surround the
  // object.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  PrefsReader reader;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json,
                         /*strict=*/true);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  if (!ok || !reader.paused || !reader.hotkey) return std::nullopt;
  return Prefs{*reader.paused, *reader.hotkey, reader.sync_server.value_or("")};
}

std::string serialise_prefs(const Prefs& prefs) {
  Json document = Json::object();
  document["paused"] = prefs.paused;
  document["hotkey"] = prefs.hotkey;
  if (!prefs.sync_server.empty()) document["syncServer"] = prefs.sync_server;
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::filesystem::path> prefs_path(const platform::KnownFolders& folders) {
  auto home = folders.config_home();
  if (!home) return std::nullopt;
  return *home / config::kIdentifier / "prefs.json";
}

Prefs load_prefs(const platform::KnownFolders& folders) {
  auto path = prefs_path(folders);
  if (!path) return Prefs{};
  std::ifstream file(*path, std::ios::binary);
  if (!file) return Prefs{};
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return Prefs{};
  return parse_prefs(content.str()).value_or(Prefs{});
}

void save_prefs(const platform::KnownFolders& folders, const Prefs& prefs) {
  auto path = prefs_path(folders);
  if (!path) return;
  std::error_code ignored;
  std::filesystem::create_directories(path->parent_path(), ignored);
  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  if (!file) return;
  const std::string text = serialise_prefs(prefs);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace lirra
