/*
 * Implements the pure string rules behind received files: naming part files and final files,
 * parsing the handle header, cleaning a sender's name and turning paths into UTF-8 text for the
 * page. A private UTF-8 checker, utf8_sequence, is shared by clean_sender_name and the non-Windows
 * path_text. decode then relies on sequences that checker has already accepted. Nothing here
 * touches the file system or keeps state.
 */
#include "core/files/files_rules.h"

#include <algorithm>

namespace lirra {

namespace {

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not valid.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t low = 0;
  // Lead bytes 0xC2–0xDF, 0xE0–0xEF and 0xF0–0xF4 start 2-, 3- and 4-byte sequences, and every
  // other byte of 0x80 or above is refused. `low` is the smallest code point each length may
  // carry, which rules out overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, low = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = 0x10000;
  else return 0;
  if (i + length > text.size()) return 0;
  // `0x7F >> length` masks the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
  // 4. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past 0x10FFFF and
  // surrogate halves.
  if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::uint32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  // Only sequences that utf8_sequence accepted reach this function, so none of its checks are
  // repeated.
  if (sequence.size() == 1) return lead;
  std::uint32_t code = lead & (0x7F >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  return code;
}

}  // namespace

std::string part_file_name(const std::string& clean_name, std::uint64_t unix_nanos, std::uint32_t handle) {
  // Example: ("a.txt", 17, 5) gives "a.txt.17-5.lirra-part".
  return clean_name + "." + std::to_string(unix_nanos) + "-" + std::to_string(handle) + std::string(kPartSuffix);
}

bool is_part_file_name(std::string_view name) {
  // A name equal to the suffix itself also matches.
  return name.size() >= kPartSuffix.size() && name.substr(name.size() - kPartSuffix.size()) == kPartSuffix;
}

std::string final_name_candidate(const std::string& clean_name, int i) {
  if (i == 0) return clean_name;
  // Examples: ("photo.jpg", 3) gives "photo (3).jpg", ("a.tar.gz", 2) gives "a.tar (2).gz", and
  // ("notes", 1) gives "notes (1)".
  const auto dot = clean_name.rfind('.');
  const std::string stem = dot == std::string::npos ? clean_name : clean_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : clean_name.substr(dot);
  return stem + " (" + std::to_string(i) + ")" + extension;
}

std::optional<std::uint32_t> parse_handle_header(const std::map<std::string, std::string>& headers) {
  const std::map<std::string, std::string>::const_iterator none = headers.end();
  auto found = none;
  // The loop does not stop at a match. When several keys differ only in letter case, the last one
  // in the map's byte order wins, so "lirra-handle" wins over "Lirra-Handle".
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    std::string key = it->first;
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    if (key == "lirra-handle") found = it;
  }
  if (found == none) return std::nullopt;
  std::string_view text = found->second;
  // A space or control byte anywhere, even at the end, refuses the header instead of being trimmed
  // away.
  for (char c : text)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // value is at most 0xFFFFFFFF before each multiply, so value * 10 + 9 cannot overflow 64 bits.
    // Leading zeros are accepted: "007" gives 7.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string clean_sender_name(std::string_view name) {
  std::string kept;
  std::size_t count = 0;
  // The 80-character cap counts kept characters, not input bytes, and scanning stops as soon as
  // the cap is reached.
  for (std::size_t i = 0; i < name.size() && count < 80;) {
    std::size_t length = utf8_sequence(name, i);
    if (length == 0) length = 1;  // not UTF-8: the byte goes like a control character
    const std::string_view sequence = name.substr(i, length);
    i += length;
    // An invalid byte arrives as a one-byte sequence of 0x80 or above and is dropped here, before
    // decode could misread it.
    if (sequence.size() == 1 && static_cast<unsigned char>(sequence[0]) >= 0x80) continue;
    const std::uint32_t code = decode(sequence);
    // C1 controls arrive as valid two-byte sequences and are dropped by code point. Example: C2 85
    // decodes to 0x85.
    if (code <= 0x1F || (code >= 0x7F && code <= 0x9F)) continue;
    kept.append(sequence);
    ++count;
  }
  return kept;
}

#ifdef _WIN32
// Windows names are UTF-16 and may hold a surrogate without its partner,
// which no UTF-8 can carry (the library's own conversion throws on it).
std::string path_text(const std::filesystem::path& path) {
  // Each wide unit is cast through uint16_t, so a wchar_t value is never sign-extended.
  const std::wstring& wide = path.native();
  std::string text;
  text.reserve(wide.size());
  // Encodes one code point as 1 to 4 UTF-8 bytes, depending on its range.
  const auto put = [&](std::uint32_t code) {
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < wide.size()) {
      const std::uint32_t next = static_cast<std::uint16_t>(wide[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
        // as four bytes.
        put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    // A high half at the end or before a non-low unit, and any lone low half, becomes 0xFFFD,
    // written as three bytes.
    put(high || low ? 0xFFFD : unit);
  }
  return text;
}
#else
std::string path_text(const std::filesystem::path& path) {
  const std::u8string raw8 = path.u8string();
  const std::string raw(raw8.begin(), raw8.end());
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t length = utf8_sequence(raw, i);
    // Each invalid byte gets its own replacement and the scan moves on by one byte, so a valid
    // sequence right after it is kept whole.
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(raw, i, length);
      i += length;
    }
  }
  return text;
}
#endif

}  // namespace lirra
