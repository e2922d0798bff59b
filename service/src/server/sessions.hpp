#pragma once
// The Beast layer: only server/*.cpp include this.
#include <utility>  // Boost 1.74 asio/awaitable.hpp uses std::exchange without it under C++20
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>

#include "api/api.hpp"

namespace lirra::sync {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct ServerCtx {
  Api& api;
  bool quiet = false;
};

void logLine(const ServerCtx& srv, const std::string& remote, const std::string& method, const std::string& path,
             int status, size_t bytes, double ms);

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, ServerCtx& srv);
  void run();

 private:
  void doRead();
  void onHeader(beast::error_code ec, size_t);
  void readBody();
  void onBody(beast::error_code ec, size_t);
  void upgrade();
  Request toRequest(bool withBody);
  void reply(const Response& res, bool keepAlive, bool linger);
  void doLinger();
  void doClose();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  ServerCtx& srv_;
  std::string remote_, method_, path_;
  std::chrono::steady_clock::time_point started_;
  std::array<char, 65536> drain_{};
  size_t drained_ = 0;
};

class WsSession : public LiveConn, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, ServerCtx& srv, std::string remote);
  void start(http::request<http::string_body> req, SocketOpen open);
  void send(const std::string& text) override;
  void sendAndClose(const std::string& text) override;

 private:
  void onAccept(beast::error_code ec);
  void doRead();
  void onRead(beast::error_code ec, size_t);
  void doWrite();
  void onWrite(beast::error_code ec, size_t);
  void doClose();
  void finish();

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false, closeAfter_ = false, closing_ = false, closed_ = false, registered_ = false;
  SocketOpen open_;
  ServerCtx& srv_;
  std::string remote_, path_;
};

}  // namespace lirra::sync
