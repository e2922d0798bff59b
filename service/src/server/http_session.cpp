#include <chrono>
#include <iostream>
#include <limits>

#include "server/sessions.hpp"
#include "server/request_reading.hpp"

namespace lirra::sync {
namespace {

constexpr uint64_t kBodylessLimit = 64 * 1024;  // a stray body on GET/DELETE is read and ignored
constexpr uint64_t kSmallAnswer = 64 * 1024;    // answers this small are always sent
constexpr uint64_t kSpoolBodyOver = 64 * 1024;  // larger bodies of file routes are spooled to disk

Response unavailable() {
  auto res = Response::error(503, "unavailable", "The service cannot store anything right now. Try again later.");
  res.headers.push_back({"Retry-After", "30"});
  return res;
}

Response busy() {
  auto res = Response::error(503, "busy", "The service is busy. Try again in a moment.");
  res.headers.push_back({"Retry-After", "1"});
  return res;
}

}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, ServerCtx& srv, ConnectionSlot slot)
    : stream_(std::move(socket)), srv_(srv), slot_(std::move(slot)) {
  beast::error_code ec;
  auto ep = stream_.socket().remote_endpoint(ec);
  if (!ec) remote_ = ep.address().to_string();
}

void HttpSession::run() {
  net::dispatch(stream_.get_executor(), beast::bind_front_handler(&HttpSession::doRead, shared_from_this()));
}

void HttpSession::doRead() {
  parser_.emplace();
  parser_->header_limit(16 * 1024);
  // The parser would refuse a large Content-Length while reading the header, before
  // we know the route; the real limit is set once the header is in.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  // An idle connection keeps only its socket: the read buffer grows again when needed.
  if (buffer_.size() == 0) buffer_.shrink_to_fit();
  // A header has a short while to arrive; an idle keep-alive connection a shorter one.
  stream_.expires_after(std::chrono::milliseconds(first_ ? srv_.limits.headerMs : srv_.limits.keepAliveMs));
  first_ = false;
  http::async_read_header(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
}

void HttpSession::onHeader(beast::error_code ec, size_t) {
  if (ec == http::error::end_of_stream) return doClose();
  started_ = std::chrono::steady_clock::now();
  if (ec && &ec.category() == &http::make_error_code(http::error::bad_method).category()) {
    // Not HTTP we can read: say so in the usual shape, then hang up.
    method_ = "-";
    path_ = "-";
    if (ec == http::error::header_limit)
      return reply(Response::error(431, "header-too-large", "The request header is too large"), false, true);
    return reply(Response::error(400, "bad-http", "The request is not readable HTTP/1.1: " + ec.message()), false,
                 true);
  }
  if (ec) return;
  auto& req = parser_->get();
  method_ = std::string(req.method_string());
  path_ = targetPath(std::string_view(req.target().data(), req.target().size()));
  if (websocket::is_upgrade(req)) return upgrade();
  // The size is checked before a byte of the body is read.
  BodyRule rule = srv_.api.bodyRule(method_, path_);
  uint64_t limit = rule.limit ? rule.limit : kBodylessLimit;
  auto length = parser_->content_length();
  bool hasBody = length ? *length > 0 : parser_->chunked();
  if (rule.lengthRequired && !length)
    return reply(Response::error(411, "length-required", "Send the body with a Content-Length"), false, true);
  if (length && *length > limit)
    return reply(Response::error(413, "too-large", "The body is larger than " + std::to_string(limit) + " bytes"),
                 false, true);
  // Route, per-address limits and token are settled on the header: a stranger gets
  // an answer without the service taking in (or asking for) a byte of the body.
  if (auto refusal = srv_.api.admit(toRequest(false))) return reply(*refusal, req.keep_alive(), hasBody);
  auto& budgets = srv_.budgets;
  // A file, picture or drop chunk goes to disk as it arrives; other bodies (JSON of a
  // few MiB at most) are read into memory. Each counts against its own budget.
  bool spool = rule.spool && length && *length > kSpoolBodyOver;
  uint64_t reserve = hasBody ? (length ? *length : limit) : 0;
  auto counter = spool ? &Budgets::spoolBytes : &Budgets::bodyBytes;
  if (!Reservation::fits(budgets, counter, spool ? budgets.spoolBudget : budgets.bodyBudget, reserve))
    return reply(busy(), req.keep_alive(), hasBody);
  body_ = Reservation(budgets, counter, reserve);
  if (spool && !startSpool(limit)) return reply(unavailable(), false, true);
  if (parser_) parser_->body_limit(limit);
  // Beast reads as much as the buffer has room for; without room it reads bodies
  // 512 bytes at a time, which makes a 4 MiB chunk thousands of reads.
  if (hasBody) buffer_.reserve(64 * 1024);
  if (beast::iequals(req[http::field::expect], "100-continue")) {
    // The client waits for our word before sending a large body; everything is settled.
    auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    stream_.expires_after(std::chrono::milliseconds(srv_.limits.stallMs));
    return http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
      if (ec) return;
      self->readBody();
    });
  }
  readBody();
}

// Switches to a parser that writes the body into a new spool; false when the
// disk cannot take one.
bool HttpSession::startSpool(uint64_t limit) {
  std::shared_ptr<Spool> file;
  try {
    file = Spool::create();
  } catch (const StorageError& e) {
    std::cerr << "storage: " << e.what() << std::endl;
    return false;
  }
  spooled_.emplace(std::move(*parser_));
  parser_.reset();
  spooled_->body_limit(limit);
  spooled_->get().body() = std::move(file);
  return true;
}

void HttpSession::readBody() {
  if (spooled_) return readBodyWith(*spooled_);
  readBodyWith(*parser_);
}

// The body is read piece by piece, and each piece renews the deadline: a slow link
// may take minutes for a large file, but a client that stops sending is let go.
template <class Parser>
void HttpSession::readBodyWith(Parser& parser) {
  if (parser.is_done()) return onBody({});
  stream_.expires_after(std::chrono::milliseconds(srv_.limits.stallMs));
  http::async_read_some(stream_, buffer_, parser, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) return self->onBody(ec);
    self->readBody();
  });
}

Request HttpSession::toRequest(bool withBody) {
  if (spooled_) {
    auto& req = spooled_->get();
    Request r = requestOfHeader(req.base(), remote_);
    if (withBody) r.upload = std::move(req.body());
    return r;
  }
  auto& req = parser_->get();
  Request r = requestOfHeader(req.base(), remote_);
  if (withBody) r.body = std::move(req.body());
  return r;
}

void HttpSession::onBody(beast::error_code ec) {
  if (ec == http::error::body_limit)
    return reply(Response::error(413, "too-large", "The body is too large"), false, true);
  if (ec == beast::errc::io_error && spooled_) return reply(unavailable(), false, true);  // the disk failed
  if (ec) return;
  bool keepAlive = spooled_ ? spooled_->get().keep_alive() : parser_->get().keep_alive();
  {
    auto request = toRequest(true);
    // The answer may wait for the disk's next flush (with the answers of other
    // requests); this connection reads nothing more until it is out.
    srv_.api.handle(request, [self = shared_from_this(), keepAlive](Response res) {
      self->answer(std::move(res), keepAlive);
    });
  }
  // The body is gone with the request (a spooled one with its file): its share of
  // the budget goes back.
  body_.release();
  parser_.reset();
  spooled_.reset();
}

void HttpSession::answer(Response res, bool keepAlive) {
  // Large answers in memory (full pull pages, share link bodies) wait there until the
  // client has read them; past the budget they are refused for now, small ones never.
  // Stored files are read a piece at a time as they go, so they cost no budget.
  auto& budgets = srv_.budgets;
  if (res.body.size() > kSmallAnswer &&
      !Reservation::fits(budgets, &Budgets::sendBytes, budgets.sendBudget, res.body.size()))
    res = busy();
  reply(std::move(res), keepAlive, false);
}

void HttpSession::upgrade() {
  auto request = toRequest(false);
  auto open = srv_.api.openSocket(request);
  if (open.kind == SocketOpen::refuse) return reply(open.refusal, false, false);
  auto ws = std::make_shared<WsSession>(stream_.release_socket(), srv_, remote_, std::move(slot_));
  ws->start(parser_->release(), std::move(open));
}

// An answer on its way out, with its share of the send budget when held in memory.
template <class Body>
struct Outgoing {
  http::response<Body> msg;
  std::optional<http::response_serializer<Body>> sr;
  Reservation held;
  bool linger = false;
};

void HttpSession::reply(Response res, bool keepAlive, bool linger) {
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
  logLine(srv_, remote_, method_, path_, res.status, res.size(), ms);
  if (res.stream) {
    auto out = std::make_shared<Outgoing<SourceBody>>();
    out->msg.body() = std::move(res.stream);
    return send(std::move(out), res, keepAlive, linger);
  }
  auto out = std::make_shared<Outgoing<http::string_body>>();
  out->msg.body() = std::move(res.body);
  out->held = Reservation(srv_.budgets, &Budgets::sendBytes, out->msg.body().size());
  send(std::move(out), res, keepAlive, linger);
}

// The same status and headers whichever way the body is kept.
template <class Body>
void HttpSession::send(std::shared_ptr<Outgoing<Body>> out, const Response& res, bool keepAlive, bool linger) {
  auto& msg = out->msg;
  msg.result(static_cast<http::status>(res.status));
  msg.version(11);
  msg.set(http::field::server, "lirra-sync");
  if (!res.contentType.empty()) msg.set(http::field::content_type, res.contentType);
  msg.set(http::field::cache_control, "no-store");
  // Pages on other origins (the desktop and browser web app) read these answers.
  msg.set(http::field::access_control_allow_origin, "*");
  msg.set(http::field::access_control_expose_headers, "Lirra-Capacity, Retry-After, Lirra-Expires");
  for (const auto& [k, v] : res.headers) msg.set(k, v);
  msg.keep_alive(keepAlive && !linger);
  msg.prepare_payload();
  out->linger = linger;
  out->sr.emplace(msg);
  writeSome(std::move(out));
}

// Written piece by piece like bodies are read: a client that stops reading its
// answer is dropped after a short while, and its memory goes back.
template <class Body>
void HttpSession::writeSome(std::shared_ptr<Outgoing<Body>> out) {
  stream_.expires_after(std::chrono::milliseconds(srv_.limits.stallMs));
  auto& sr = *out->sr;
  http::async_write_some(stream_, sr, [self = shared_from_this(), out](beast::error_code ec, size_t) {
    if (ec) return;
    if (!out->sr->is_done()) return self->writeSome(out);
    bool keepAlive = out->msg.keep_alive();
    bool linger = out->linger;
    out->held.release();
    if (linger) return self->doLinger();
    if (!keepAlive) return self->doClose();
    self->doRead();
  });
}

// After refusing a body we did not read, stop sending but keep reading (and
// discarding) for a while, so the client sees our answer instead of a reset.
void HttpSession::doLinger() {
  beast::error_code ec;
  if (!drain_) {
    parser_.reset();
    spooled_.reset();
    body_.release();
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(10));
    drain_ = std::make_unique<std::array<char, 16384>>();
  }
  stream_.async_read_some(net::buffer(*drain_), [self = shared_from_this()](beast::error_code ec, size_t n) {
    self->drained_ += n;
    if (ec || self->drained_ > (64u << 20)) {
      beast::error_code ignored;
      self->stream_.socket().close(ignored);
      return;
    }
    self->doLinger();
  });
}

void HttpSession::doClose() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace lirra::sync
