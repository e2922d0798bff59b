/*
 * Moves data between the Windows clipboard and the program's format names. Win32Clipboard opens
 * the clipboard through a hidden owner window, retrying briefly. Each read or write opens the
 * clipboard, works and closes it within one call, holding mutex_ throughout, and returns nothing
 * once close() has set closed_. The helpers in the anonymous namespace turn format ids into names
 * and back, and copy bytes out of clipboard handles and into movable global memory. Beyond the
 * system's own formats it offers three derived ones: a list of file URIs built from CF_HDROP, PNG
 * from the registered "PNG" format, and a BMP file built from CF_DIBV5 or CF_DIB.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include "core/clip_rules.h"
#include "platform/win32/hidden_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which it needs.
#include <shlobj.h>  // DROPFILES

namespace lirra::platform::win32 {

namespace {

constexpr const wchar_t* kOwnerClass = L"LirraClipboardOwner";
constexpr const char* kBmpFormat = "image/bmp";
constexpr const wchar_t* kRegisteredPng = L"PNG";

// The predefined formats by the names the program uses for them.
struct Predefined {
  UINT id;
  const char* name;
};
constexpr Predefined kPredefined[] = {
    {CF_TEXT, "CF_TEXT"},       {CF_BITMAP, "CF_BITMAP"},     {CF_OEMTEXT, "CF_OEMTEXT"},
    {CF_DIB, "CF_DIB"},         {CF_UNICODETEXT, "CF_UNICODETEXT"}, {CF_HDROP, "CF_HDROP"},
    {CF_LOCALE, "CF_LOCALE"},   {CF_DIBV5, "CF_DIBV5"},
};

// Predefined ids have no registered name, so the table answers for them. Registered formats are
// named by GetClipboardFormatNameW. An id with neither becomes "#" and its number, for example
// "#49999", which format_id reads back.
std::string format_name(UINT id) {
  for (const auto& known : kPredefined)
    if (known.id == id) return known.name;
  wchar_t buffer[256];
  const int length = GetClipboardFormatNameW(id, buffer, 256);
  if (length > 0) return to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(length)));
  return "#" + std::to_string(id);
}

UINT format_id(const std::string& name) {
  for (const auto& known : kPredefined)
    if (name == known.name) return known.id;
  // strtoul gives 0 for a name such as "#x", and read treats id 0 as no format.
  if (name.starts_with("#")) return static_cast<UINT>(std::strtoul(name.c_str() + 1, nullptr, 10));
  return RegisterClipboardFormatW(to_wide(name).c_str());  // looks up an existing one too
}

// The bytes of one format; the clipboard must be open.
std::optional<std::vector<std::uint8_t>> data_of(UINT id) {
  HANDLE handle = GetClipboardData(id);
  if (!handle) return std::nullopt;
  // GlobalSize can exceed what the writer meant to store, so the copy may carry trailing bytes;
  // read_text trims at the first NUL for this reason.
  const SIZE_T size = GlobalSize(handle);
  const void* bytes = GlobalLock(handle);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> data(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
  // The handle stays the clipboard's; it is only unlocked here, never freed.
  GlobalUnlock(handle);
  return data;
}

// Returns movable memory, which SetClipboardData takes. It returns null if allocating or locking
// fails, and frees anything it allocated on the way.
HGLOBAL global_copy(const void* bytes, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// Hands the bytes to the open clipboard; it owns them once this succeeds.
bool set_data(UINT id, const void* bytes, std::size_t size) {
  HGLOBAL memory = global_copy(bytes, size);
  if (!memory) return false;
  // When this fails the clipboard has not taken the memory, so it is freed here; after a success,
  // freeing it would pull the data from under the clipboard.
  if (!SetClipboardData(id, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

}  // namespace

// ---- formats of the program's own vocabulary -----------------------------------

std::vector<std::uint8_t> drop_files_block(const std::vector<std::filesystem::path>& files) {
  // Lays out a DROPFILES header, then each path as wide characters ending in NUL, then one more
  // NUL to end the list. For example, "C:\a" and "C:\b" give 20 header bytes plus 11 wide
  // characters (22 bytes), so 42 bytes in all.
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);  // 20: the list follows the header
  header.fWide = TRUE;
  std::wstring list;
  for (const auto& file : files) {
    list += file.wstring();
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  std::vector<std::uint8_t> block(sizeof header + list.size() * sizeof(wchar_t));
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, list.data(), list.size() * sizeof(wchar_t));
  return block;
}

std::optional<std::vector<std::filesystem::path>> paths_of_drop_files(const std::vector<std::uint8_t>& block) {
  if (block.size() < sizeof(DROPFILES)) return std::nullopt;
  DROPFILES header;
  std::memcpy(&header, block.data(), sizeof header);
  // pFiles must point past the header and stay inside the block; anything else is refused rather
  // than read out of bounds.
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles > block.size()) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  if (header.fWide) {
    // An odd last byte cannot hold a whole wide character and is dropped by the division.
    std::wstring list((block.size() - header.pFiles) / sizeof(wchar_t), L'\0');
    std::memcpy(list.data(), block.data() + header.pFiles, list.size() * sizeof(wchar_t));
    std::size_t start = 0;
    // Reading stops at an empty string (the double NUL) or at the end of the block. A block whose
    // list is empty gives an empty vector, not nullopt.
    while (start < list.size() && list[start] != L'\0') {
      const std::size_t end = list.find(L'\0', start);
      if (end == std::wstring::npos) return std::nullopt;  // the list never ends
      paths.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  } else {
    std::string list(reinterpret_cast<const char*>(block.data()) + header.pFiles, block.size() - header.pFiles);
    std::size_t start = 0;
    while (start < list.size() && list[start] != '\0') {
      const std::size_t end = list.find('\0', start);
      if (end == std::string::npos) return std::nullopt;
      const std::string ansi = list.substr(start, end - start);
      // The first call only measures the converted length in the system ANSI code page; the second
      // converts into a buffer of that size.
      const int size = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(size), L'\0');
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
      paths.emplace_back(wide);
      start = end + 1;
    }
  }
  return paths;
}

std::string file_uri(const std::filesystem::path& path) {
  std::string generic = to_utf8(path.generic_wstring());
  std::string uri = "file://";
  if (!generic.starts_with("/")) uri += "/";  // C:/a → file:///C:/a
  static const char* kHex = "0123456789ABCDEF";
  for (unsigned char c : generic) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::strchr("-._~/:", c) != nullptr;
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      // High nibble, then low nibble: byte 0xC3 becomes "%C3".
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

std::optional<std::vector<std::uint8_t>> bmp_file_of_dib(const std::vector<std::uint8_t>& dib) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER info;
  std::memcpy(&info, dib.data(), sizeof info);
  if (info.biSize < sizeof(BITMAPINFOHEADER) || info.biSize > dib.size()) return std::nullopt;
  // Where the pixels start: the header, then masks (three after a plain
  // header with bit fields), then the colour table.
  std::size_t offset = info.biSize;
  // Larger headers such as BITMAPV5HEADER hold their masks inside biSize, so only the 40-byte
  // header adds 12 bytes.
  if (info.biSize == sizeof(BITMAPINFOHEADER) && info.biCompression == BI_BITFIELDS) offset += 12;
  std::size_t colours = info.biClrUsed;
  // An 8-bit DIB with a 40-byte header and biClrUsed 0 has 256 colours. That puts the pixels at 40
  // + 1024 = 1064, and bfOffBits at 14 + 1064 = 1078.
  if (colours == 0 && info.biBitCount <= 8) colours = std::size_t{1} << info.biBitCount;
  offset += colours * 4;
  // A DIB too short for its own colour table is refused.
  if (offset > dib.size()) return std::nullopt;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4d42;  // "BM"
  file.bfSize = static_cast<DWORD>(sizeof file + dib.size());
  file.bfOffBits = static_cast<DWORD>(sizeof file + offset);
  std::vector<std::uint8_t> bmp(sizeof file + dib.size());
  std::memcpy(bmp.data(), &file, sizeof file);
  std::memcpy(bmp.data() + sizeof file, dib.data(), dib.size());
  return bmp;
}

// ---- the clipboard ---------------------------------------------------------------

Win32Clipboard::Win32Clipboard() {
  // EmptyClipboard makes the opening window the owner; without one, setting
  // data fails.
  owner_ = make_hidden_window(kOwnerClass, DefWindowProcW);
}

Win32Clipboard::~Win32Clipboard() {
  // close() takes the mutex, so it waits for any call in progress; later calls see closed_ and
  // return before they touch owner_.
  close();
  if (owner_) DestroyWindow(owner_);
}

void Win32Clipboard::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

// Neither locks nor checks closed_; the system raises this number with each change to the
// clipboard.
std::uint32_t Win32Clipboard::sequence() const { return GetClipboardSequenceNumber(); }

// Up to six tries with 5 ms between them, so at most about 25 ms of waiting. The caller holds
// mutex_ and must call CloseClipboard after a success.
bool Win32Clipboard::open() {
  // Another program may hold the clipboard for a moment.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (OpenClipboard(owner_)) return true;
  }
  return false;
}

std::optional<std::vector<std::string>> Win32Clipboard::formats() {
  std::lock_guard lock(mutex_);
  if (closed_ || !open()) return std::nullopt;
  std::vector<std::string> names;
  bool files = false, png = false, bitmap = false;
  for (UINT id = EnumClipboardFormats(0); id != 0; id = EnumClipboardFormats(id)) {
    std::string name = format_name(id);
    files |= id == CF_HDROP;
    // PNG is matched by name because a registered format's id is assigned at run time.
    png |= name == "PNG";
    bitmap |= id == CF_DIBV5 || id == CF_DIB;
    names.push_back(std::move(name));
  }
  // Closed before the derived names are appended, since those need no clipboard access.
  CloseClipboard();
  if (files) names.push_back(kUriListFormat);
  if (png) names.push_back(kPngFormat);
  if (bitmap) names.push_back(kBmpFormat);
  return names;
}

std::optional<std::vector<std::uint8_t>> Win32Clipboard::read(const std::string& format) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::nullopt;
  if (format == kUriListFormat) {
    if (!open()) return std::nullopt;
    auto block = data_of(CF_HDROP);
    // Closed right after copying, so the clipboard is not held while the paths are converted.
    CloseClipboard();
    if (!block) return std::nullopt;
    auto paths = paths_of_drop_files(*block);
    if (!paths) return std::nullopt;
    std::string list;
    for (const auto& path : *paths) list += file_uri(path) + "\r\n";
    return std::vector<std::uint8_t>(list.begin(), list.end());
  }
  if (format == kBmpFormat) {
    if (!open()) return std::nullopt;
    // CF_DIBV5 is preferred, and CF_DIB is the fallback.
    auto dib = data_of(CF_DIBV5);
    if (!dib) dib = data_of(CF_DIB);
    CloseClipboard();
    if (!dib) return std::nullopt;
    return bmp_file_of_dib(*dib);
  }
  const UINT id = format == kPngFormat ? RegisterClipboardFormatW(kRegisteredPng) : format_id(format);
  // Availability is checked before opening, so an absent format never opens the clipboard.
  if (id == 0 || !IsClipboardFormatAvailable(id) || !open()) return std::nullopt;
  auto data = data_of(id);
  CloseClipboard();
  return data;
}

std::optional<std::string> Win32Clipboard::read_text() {
  std::lock_guard lock(mutex_);
  if (closed_ || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !open()) return std::nullopt;
  auto data = data_of(CF_UNICODETEXT);
  CloseClipboard();
  if (!data) return std::nullopt;
  std::wstring text(data->size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
  // The text ends at the first NUL, which drops the terminator and any slack bytes from
  // GlobalSize.
  if (auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return to_utf8(text);
}

bool Win32Clipboard::write_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (closed_ || !open()) return false;
  const std::wstring wide = to_wide(text);  // c_str() brings the ending NUL
  // EmptyClipboard must come before SetClipboardData and makes owner_ the owner; if it fails,
  // set_data is skipped. The size counts the NUL: "ab" takes 3 wide characters, 6 bytes.
  const bool placed = EmptyClipboard() && set_data(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  CloseClipboard();
  return placed;
}

bool Win32Clipboard::write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) {
  std::lock_guard lock(mutex_);
  if (closed_ || !open()) return false;
  // A relative path is resolved against this process's current directory before it is placed.
  const auto block = drop_files_block({std::filesystem::absolute(file)});
  bool placed = EmptyClipboard() && set_data(CF_HDROP, block.data(), block.size());
  // The PNG is added only after CF_HDROP is in place; if it fails the call returns false, but the
  // file list stays on the clipboard.
  if (placed && png) placed = set_data(RegisterClipboardFormatW(kRegisteredPng), png->data(), png->size());
  CloseClipboard();
  return placed;
}

}  // namespace lirra::platform::win32
