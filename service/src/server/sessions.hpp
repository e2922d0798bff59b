#pragma once
// The Beast layer: only server/*.cpp include this.
#include <utility>  // Boost 1.74 asio/awaitable.hpp uses std::exchange without it under C++20
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>

#include "api/api.hpp"
#include "server/budget.hpp"
#include "server/spool_body.hpp"

namespace lirra::sync {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct ServerCtx {
  Api& api;
  const Limits& limits;
  bool quiet = false;
  Budgets budgets;
};

void logLine(const ServerCtx& srv, const std::string& remote, const std::string& method, const std::string& path,
             int status, size_t bytes, double ms);

template <class Body>
struct Outgoing;  // an answer being written (http_session.cpp)

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, ServerCtx& srv, ConnectionSlot slot);
  void run();

 private:
  void doRead();
  void onHeader(beast::error_code ec, size_t);
  bool startSpool(uint64_t length);
  void readBody();
  template <class Parser>
  void readBodyWith(Parser& parser);
  void onBody(beast::error_code ec);
  void answer(Response res, bool keepAlive);
  void upgrade();
  Request toRequest(bool withBody);
  void reply(Response res, bool keepAlive, bool linger);
  template <class Body>
  void send(std::shared_ptr<Outgoing<Body>> out, const Response& res, bool keepAlive, bool linger);
  template <class Body>
  void writeSome(std::shared_ptr<Outgoing<Body>> out);
  void doLinger();
  void doClose();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // A large body of a route that takes files goes to disk instead: the parser is
  // switched over once its header is in (then parser_ is empty).
  std::optional<http::request_parser<SpoolBody>> spooled_;
  Reservation body_;  // this request's share of the body budget (or the spool budget)
  ServerCtx& srv_;
  ConnectionSlot slot_;
  bool first_ = true;
  std::string remote_, method_, path_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<std::array<char, 16384>> drain_;  // only while lingering
  size_t drained_ = 0;
};

class WsSession : public LiveConn, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, ServerCtx& srv, std::string remote, ConnectionSlot slot);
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
  void drop();
  void finish();
  void watchExpiry();

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  size_t queuedBytes_ = 0;
  bool writing_ = false, closeAfter_ = false, closing_ = false, closed_ = false, registered_ = false;
  SocketOpen open_;
  ServerCtx& srv_;
  ConnectionSlot slot_;
  net::steady_timer expiry_;
  std::string remote_, path_;
};

}  // namespace lirra::sync
