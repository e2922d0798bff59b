#include "core/clip_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <highwayhash/sip_hash.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

namespace lirra {

namespace {

// A regular expression compiled once with Unicode character classes (\d, \s
// and \b follow Unicode), matched anywhere in a UTF-8 text. Invalid UTF-8
// simply does not match where it stands.
class UnicodePattern {
 public:
  explicit UnicodePattern(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &error, &offset,
                          nullptr);
    // The patterns are fixed; one that does not compile is a programming error.
    if (!code_) std::abort();
  }
  ~UnicodePattern() { pcre2_code_free(code_); }
  UnicodePattern(const UnicodePattern&) = delete;
  UnicodePattern& operator=(const UnicodePattern&) = delete;

  bool found_in(std::string_view text) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return false;
    const int result =
        pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    return result >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
};

// Unicode white space is \p{Z} and the five ASCII controls (\s in Unicode
// mode) plus U+0085, which Unicode counts as white space but PCRE2 does not.
// The patterns are compiled on first use and never freed: the watcher
// thread may still be using them while the process exits.
const UnicodePattern& blank_pattern() {
  static const auto* pattern = new UnicodePattern(R"(\A[\s\x{85}]*\z)");
  return *pattern;
}

const std::array<UnicodePattern, 3>& code_patterns() {
  static const auto* patterns = new std::array<UnicodePattern, 3>{
      UnicodePattern(R"(^\s*\d{4,8}\s*$)"),
      UnicodePattern(R"((?i)\b(code|otp|passcode|password|verification|pin|one[- ]time)\b\D{0,40}\b\d{4,8}\b)"),
      UnicodePattern(R"((?i)\b\d{4,8}\b\D{0,30}\b(is your|code|otp|passcode)\b)"),
  };
  return *patterns;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::string cut_at_nul(std::string text) {
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::size_t count_code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

bool is_blank(std::string_view utf8) { return blank_pattern().found_in(utf8); }

std::optional<std::string> text_for_clip(std::string raw) {
  std::string text = cut_at_nul(std::move(raw));
  if (text.size() > kMaxClipTextBytes) return std::nullopt;
  if (is_blank(text)) return std::nullopt;
  return text;
}

bool is_one_time_code(std::string_view utf8) {
  if (count_code_points(utf8) > kCodeCheckMaxCodePoints) return false;
  for (const auto& pattern : code_patterns())
    if (pattern.found_in(utf8)) return true;
  return false;
}

std::optional<std::string> picture_name_for_file(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "jpeg") extension = "jpg";
  static const std::array<std::string_view, 4> accepted = {"gif", "png", "jpg", "webp"};
  for (auto name : accepted)
    if (extension == name) return "clip." + extension;
  return std::nullopt;
}

std::vector<std::string> uri_list_entries(std::string_view list) {
  std::vector<std::string> entries;
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    entries.emplace_back(line);
  }
  return entries;
}

std::optional<std::filesystem::path> local_path_from_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  uri.remove_prefix(scheme.size());
  // file:///path or file://localhost/path; any other host is not this machine.
  const auto slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  auto path = percent_decode(uri.substr(slash));
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
#ifdef _WIN32
  // file:///C:/dir/a.png names C:/dir/a.png; the slash before the drive is the URI's.
  if (path->size() >= 3 && (*path)[0] == '/' && std::isalpha(static_cast<unsigned char>((*path)[1])) && (*path)[2] == ':')
    path->erase(0, 1);
#endif
  // The decoded bytes are UTF-8 on every system (Windows would read a plain
  // string in its ANSI code page).
  return std::filesystem::path(std::u8string(path->begin(), path->end()));
}

FileClip read_first_file(const std::filesystem::path& first) {
  FileClip clip;
  const auto name = picture_name_for_file(first);
  if (!name) {
    clip.verdict = FileVerdict::NotAPicture;
    return clip;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(first, error)) return clip;
  const auto size = std::filesystem::file_size(first, error);
  if (error) return clip;
  if (size > kMaxClipPictureBytes) {
    clip.verdict = FileVerdict::TooLarge;
    return clip;
  }
  std::ifstream in(first, std::ios::binary);
  if (!in) return clip;
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that shrank or grew while it was read is not the one that was copied.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size()) || in.peek() != std::ifstream::traits_type::eof())
    return clip;
  clip.verdict = FileVerdict::Picture;
  clip.name = *name;
  clip.bytes = std::move(bytes);
  return clip;
}

std::uint64_t picture_hash(std::string_view base64) {
  std::string input;
  input.reserve(base64.size() + 1);
  input.append(base64);
  input.push_back(static_cast<char>(0xFF));
  const highwayhash::HH_U64 key[2] = {0, 0};
  return highwayhash::SipHash13(key, input.data(), input.size());
}

Json text_clip_payload(const std::string& text) {
  Json payload = Json::object();
  payload["kind"] = "text";
  payload["text"] = text;
  payload["base64"] = nullptr;
  payload["name"] = nullptr;
  return payload;
}

Json picture_clip_payload(const std::string& base64, const std::string& name) {
  Json payload = Json::object();
  payload["kind"] = "image";
  payload["text"] = nullptr;
  payload["base64"] = base64;
  payload["name"] = name;
  return payload;
}

}  // namespace lirra
