#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "lirra_contract.h"

namespace lirra {

// Fixed values of the clipboard watcher.
inline constexpr std::chrono::milliseconds kClipPollInterval{400};
inline constexpr std::size_t kMaxClipTextBytes = 20000;
inline constexpr std::size_t kCodeCheckMaxCodePoints = rules::kOneTimeCodeMaxCodePoints;
inline constexpr std::uintmax_t kMaxClipPictureBytes = 15728640;  // 15 MiB

// Clipboard formats that mark content as private to the copying application.
inline constexpr const char* kExcludeFromMonitoring = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const char* kViewerIgnore = "Clipboard Viewer Ignore";
inline constexpr const char* kCanIncludeInHistory = "CanIncludeInClipboardHistory";
// Password managers on Linux desktops mark their copies with this format
// holding "secret".
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

inline constexpr const char* kUriListFormat = "text/uri-list";
inline constexpr const char* kPngFormat = "image/png";

// The text as the watcher keeps it: everything before the first NUL.
std::string cut_at_nul(std::string text);

std::size_t count_code_points(std::string_view utf8);

// True when the text is empty or holds only Unicode white space.
bool is_blank(std::string_view utf8);

// The text rule of a change: the clip's text, or nothing when the change is
// to be passed over (white space only, or more than 20,000 bytes; longer texts
// are passed over, never cut).
std::optional<std::string> text_for_clip(std::string raw);

// True for a text of at most 400 code points that one of the one-time-code
// patterns matches. Such texts are never sent.
bool is_one_time_code(std::string_view utf8);

// The clip name for a copied picture file: "clip." and the lower-cased
// extension, "jpeg" written as "jpg"; nothing for any other kind of file.
std::optional<std::string> picture_name_for_file(const std::filesystem::path& file);

// The entries of a "text/uri-list" in order, without comments and line ends.
std::vector<std::string> uri_list_entries(std::string_view list);

// The local path a "file:" URI names, percent-decoded; nothing for any other
// URI or a file on another host.
std::optional<std::filesystem::path> local_path_from_uri(std::string_view uri);

// Why a change that offered a file list ends without a picture.
enum class FileVerdict { Picture, NotAPicture, TooLarge, Unreadable };

struct FileClip {
  FileVerdict verdict = FileVerdict::Unreadable;
  std::string name;  // when verdict is Picture
  std::vector<std::uint8_t> bytes;
};

// The first-file rule: only the first file counts; it must have a picture
// extension, be at most 15 MiB (its size is checked before anything is
// read) and be readable. The picture keeps the file's own bytes.
FileClip read_first_file(const std::filesystem::path& first);

// Repeat detection of pictures: SipHash-1-3 with both keys zero over the
// base64 text followed by the byte 0xFF.
std::uint64_t picture_hash(std::string_view base64);

// The event payload of lirra://clip: exactly kind, text, base64 and name, in
// this order, absent values written as null.
Json text_clip_payload(const std::string& text);
Json picture_clip_payload(const std::string& base64, const std::string& name);

}  // namespace lirra
