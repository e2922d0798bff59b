#include <algorithm>
#include <iostream>

#include "server/sessions.hpp"

namespace lirra::sync {

WsSession::WsSession(tcp::socket&& socket, ServerCtx& srv, std::string remote, ConnectionSlot slot)
    : ws_(std::move(socket)), srv_(srv), slot_(std::move(slot)), expiry_(ws_.get_executor()),
      remote_(std::move(remote)) {}

void WsSession::start(http::request<http::string_body> req, SocketOpen open) {
  open_ = std::move(open);
  path_ = std::string(req.target());
  path_ = path_.substr(0, path_.find('?'));  // the query holds the token: never logged
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.read_message_max(256 * 1024);
  ws_.async_accept(req, beast::bind_front_handler(&WsSession::onAccept, shared_from_this()));
}

void WsSession::onAccept(beast::error_code ec) {
  logLine(srv_, remote_, "GET", path_, ec ? 400 : 101, 0, 0);
  if (ec) return srv_.api.onSocketAbandoned(open_);
  if (open_.kind == SocketOpen::greetAndClose) {
    sendAndClose(open_.greeting);
  } else {
    srv_.api.onSocketOpened(open_, shared_from_this());
    registered_ = true;
    if (open_.isLive) watchExpiry();
  }
  doRead();
}

// A live socket lasts as long as the token it was opened with: when the token runs
// out the socket closes, and the device signs in again before it reconnects.
void WsSession::watchExpiry() {
  int64_t left = open_.expires - srv_.api.now();
  expiry_.expires_after(std::chrono::milliseconds(std::max<int64_t>(0, left)));
  expiry_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closed_ || self->closing_) return;
    if (self->registered_) {
      self->registered_ = false;
      self->srv_.api.onSocketClosed(self.get());
    }
    self->closeAfter_ = true;
    if (!self->writing_) self->doClose();
  });
}

void WsSession::doRead() {
  ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, shared_from_this()));
}

void WsSession::onRead(beast::error_code ec, size_t) {
  if (ec) return finish();
  if (ws_.got_text()) srv_.api.onSocketMessage(this, beast::buffers_to_string(buffer_.data()));
  buffer_.consume(buffer_.size());
  if (buffer_.capacity() > 16384) buffer_.shrink_to_fit();  // a large message's room is not kept
  doRead();
}

void WsSession::send(const std::string& text) {
  if (closed_ || closeAfter_) return;
  // A socket that does not read its messages gets no more than this waiting for it:
  // past it the client is too slow to be live and is let go (it reconnects and pulls).
  if (queue_.size() >= static_cast<size_t>(srv_.limits.socketQueueMessages) ||
      queuedBytes_ + text.size() > static_cast<size_t>(srv_.limits.socketQueueBytes))
    return drop();
  queue_.push_back(text);
  queuedBytes_ += text.size();
  if (!writing_) doWrite();
}

void WsSession::sendAndClose(const std::string& text) {
  send(text);
  closeAfter_ = true;
  if (!writing_) doClose();
}

void WsSession::doWrite() {
  writing_ = true;
  ws_.text(true);
  ws_.async_write(net::buffer(queue_.front()), beast::bind_front_handler(&WsSession::onWrite, shared_from_this()));
}

void WsSession::onWrite(beast::error_code ec, size_t) {
  writing_ = false;
  if (ec) return finish();
  queuedBytes_ -= queue_.front().size();
  queue_.pop_front();
  if (!queue_.empty()) return doWrite();
  if (closeAfter_) doClose();
}

void WsSession::doClose() {
  if (closing_ || closed_) return;
  closing_ = true;
  expiry_.cancel();
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

// Hangs up without a closing handshake: the peer is not reading, so it would never end.
void WsSession::drop() {
  if (!srv_.quiet) std::cout << remote_ << " live socket dropped: too slow to read its messages" << std::endl;
  finish();
  expiry_.cancel();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WsSession::finish() {
  closed_ = true;
  // A write under way still reads the front message: it goes when that write ends.
  while (queue_.size() > (writing_ ? 1u : 0u)) {
    queuedBytes_ -= queue_.back().size();
    queue_.pop_back();
  }
  expiry_.cancel();
  if (registered_) {
    registered_ = false;
    srv_.api.onSocketClosed(this);
  }
}

}  // namespace lirra::sync
