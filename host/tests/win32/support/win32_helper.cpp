// A second program for the Win32 backend's tests: what on Windows comes from
// another application (a clipboard owner, a rival shortcut holder, the file
// manager or URL handler being started) comes from this process.
//
//   win32_helper set-clipboard ITEM…   places the items in one change, prints
//                                      "ready", waits for standard input to close
//     text=UTF8                        CF_UNICODETEXT
//     bytes=FORMAT:HEX                 raw bytes of a predefined (CF_…) or registered format
//     files=PATH                       CF_HDROP with one path
//     dibv5=WxH                        CF_DIBV5, 32-bit pixels
//   win32_helper hotkey MODIFIERS VK   RegisterHotKey; prints "held" or
//                                      "refused", waits for standard input to close
//   win32_helper trust-root FILE       adds the certificate (DER) in FILE to the
//                                      current user's trusted roots; prints
//                                      "trusted" or "refused"
//   with LIRRA_HELPER_RECORD=FILE set, any call writes its own command line
//   (UTF-8) to FILE and ends: the helper then stands in for explorer or rundll32
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>  // CommandLineToArgvW
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

using namespace lirra::platform::win32;

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void wait_for_stdin_close() {
  char buffer[64];
  DWORD read = 0;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
  }
}

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

UINT format_of(const std::string& name) {
  if (name == "CF_UNICODETEXT") return CF_UNICODETEXT;
  if (name == "CF_DIB") return CF_DIB;
  if (name == "CF_DIBV5") return CF_DIBV5;
  if (name == "CF_HDROP") return CF_HDROP;
  return RegisterClipboardFormatW(to_wide(name).c_str());
}

bool put(UINT format, const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  return SetClipboardData(format, memory) != nullptr;
}

std::vector<std::uint8_t> dibv5(LONG width, LONG height) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = width;
  header.bV5Height = height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  header.bV5CSType = LCS_sRGB;
  std::vector<std::uint8_t> dib(sizeof header + static_cast<std::size_t>(width * height) * 4);
  std::memcpy(dib.data(), &header, sizeof header);
  for (std::size_t i = sizeof header; i < dib.size(); i += 4) {  // opaque red, BGRA
    dib[i + 2] = 0xff;
    dib[i + 3] = 0xff;
  }
  return dib;
}

int set_clipboard(int argc, wchar_t** argv) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  bool opened = false;
  for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
    opened = OpenClipboard(owner);
    if (!opened) Sleep(10);
  }
  if (!opened || !EmptyClipboard()) return 2;
  bool ok = true;
  for (int i = 2; i < argc; ++i) {
    const std::string item = to_utf8(argv[i]);
    const auto equals = item.find('=');
    const std::string kind = item.substr(0, equals), value = item.substr(equals + 1);
    if (kind == "text") {
      const std::wstring text = to_wide(value);
      ok &= put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    } else if (kind == "bytes") {
      const auto colon = value.rfind(':');
      const auto bytes = from_hex(value.substr(colon + 1));
      ok &= put(format_of(value.substr(0, colon)), bytes.data(), bytes.size());
    } else if (kind == "files") {
      const auto block = drop_files_block({std::filesystem::path(to_wide(value))});
      ok &= put(CF_HDROP, block.data(), block.size());
    } else if (kind == "dibv5") {
      const auto x = value.find('x');
      const auto dib = dibv5(std::stol(value.substr(0, x)), std::stol(value.substr(x + 1)));
      ok &= put(CF_DIBV5, dib.data(), dib.size());
    } else {
      ok = false;
    }
  }
  CloseClipboard();
  if (!ok) return 3;
  say("ready");
  wait_for_stdin_close();
  DestroyWindow(owner);
  return 0;
}

int hotkey(wchar_t** argv) {
  const UINT modifiers = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0));
  const UINT key = static_cast<UINT>(std::wcstoul(argv[3], nullptr, 0));
  const bool held = RegisterHotKey(nullptr, 1, modifiers, key);
  say(held ? "held" : "refused");
  wait_for_stdin_close();
  if (held) UnregisterHotKey(nullptr, 1);
  return 0;
}

// Wine's chain engine reads the trusted roots once per process, when it is
// first used; a root added by the process that then connects is not seen, so
// the test adds its authority from here, before its first connection.
int trust_root(const wchar_t* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  const bool added = !der.empty() && roots &&
                     CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (roots) CertCloseStore(roots, 0);
  say(added ? "trusted" : "refused");
  return added ? 0 : 4;
}

int record(const wchar_t* path) {
  const std::string line = to_utf8(GetCommandLineW());
  FILE* file = _wfopen(path, L"wb");
  if (!file) return 2;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return 0;
}

}  // namespace

int main() {
  if (const wchar_t* path = _wgetenv(L"LIRRA_HELPER_RECORD"); path && *path) return record(path);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) return 1;
  const std::wstring mode = argv[1];
  if (mode == L"set-clipboard") return set_clipboard(argc, argv);
  if (mode == L"hotkey" && argc == 4) return hotkey(argv);
  if (mode == L"trust-root" && argc == 3) return trust_root(argv[2]);
  return 1;
}
