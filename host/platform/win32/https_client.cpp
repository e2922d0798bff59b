// HTTPS requests for the updater through WinHTTP, which checks servers
// against the system's certificate store.
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
// After <windows.h>, which it needs.
#include <winhttp.h>

#include "app_config.h"

namespace lirra::platform::win32 {

namespace {

// A server that stops sending for this long has gone away.
constexpr int kSilenceLimitMs = 30000;
constexpr DWORD kMaxRedirects = 5;

// WinHTTP's own errors are described by winhttp.dll, the others by the system.
std::string winhttp_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text.empty() ? error_text(code) : to_utf8(text);
}

class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

}  // namespace

WinHttpClient::~WinHttpClient() { stop(); }

void WinHttpClient::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // Closing a session ends the blocking calls on its requests at once.
  for (HINTERNET session : sessions_) WinHttpCloseHandle(session);
  sessions_.clear();
}

std::variant<HttpsReply, std::string> WinHttpClient::get(const std::string& url, const std::string& accept,
                                                         std::size_t max_bytes) {
  std::wstring address = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = 1;
  if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::string("not an HTTPS address");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  HINTERNET session = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return std::string("the program is closing");
    session = WinHttpOpen(to_wide(std::string(config::kProductName) + "/" + config::kVersion).c_str(),
                          WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return winhttp_error(GetLastError());
    sessions_.insert(session);
  }
  auto result = fetch(session, host, parts.nPort, path, accept, max_bytes);
  std::lock_guard lock(mutex_);
  // stop() may have closed it already; whoever takes it out of the set closes it.
  if (sessions_.erase(session)) WinHttpCloseHandle(session);
  if (stopped_) return std::string("the program is closing");
  return result;
}

std::variant<HttpsReply, std::string> WinHttpClient::fetch(HINTERNET session, const std::wstring& host,
                                                           std::uint16_t port, const std::wstring& path,
                                                           const std::string& accept, std::size_t max_bytes) {
  WinHttpSetTimeouts(session, 0, kSilenceLimitMs, kSilenceLimitMs, kSilenceLimitMs);
  Handle connection(WinHttpConnect(session, host.c_str(), port, 0));
  if (!connection) return winhttp_error(GetLastError());
  Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return winhttp_error(GetLastError());
  // Redirects may move to another HTTPS address, never down to plain HTTP.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD redirects = kMaxRedirects;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  const std::wstring header = L"Accept: " + to_wide(accept);
  if (!WinHttpAddRequestHeaders(request.get(), header.c_str(), static_cast<DWORD>(header.size()),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) ||
      !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    return winhttp_error(GetLastError());  // no answer at all: no connection, a certificate not trusted

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return std::string("no HTTP answer");
  Bytes body;
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.get(), &available)) return winhttp_error(GetLastError());
    if (available == 0) break;
    // Checked before the bytes are kept, so a huge answer never fills memory.
    if (body.size() + available > max_bytes) return std::string("the answer is too long");
    const std::size_t start = body.size();
    body.resize(start + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.get(), body.data() + start, available, &read)) return winhttp_error(GetLastError());
    body.resize(start + read);
  }
  return HttpsReply{static_cast<int>(status), std::move(body)};
}

}  // namespace lirra::platform::win32
