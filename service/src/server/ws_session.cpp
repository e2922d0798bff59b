#include "server/sessions.hpp"

namespace lirra::sync {

WsSession::WsSession(tcp::socket&& socket, ServerCtx& srv, std::string remote)
    : ws_(std::move(socket)), srv_(srv), remote_(std::move(remote)) {}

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
  if (ec) return;
  if (open_.kind == SocketOpen::greetAndClose) {
    sendAndClose(open_.greeting);
  } else {
    srv_.api.onSocketOpened(open_, shared_from_this());
    registered_ = true;
  }
  doRead();
}

void WsSession::doRead() {
  ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::onRead, shared_from_this()));
}

void WsSession::onRead(beast::error_code ec, size_t) {
  if (ec) return finish();
  if (ws_.got_text()) srv_.api.onSocketMessage(this, beast::buffers_to_string(buffer_.data()));
  buffer_.consume(buffer_.size());
  doRead();
}

void WsSession::send(const std::string& text) {
  if (closed_ || closeAfter_) return;
  queue_.push_back(text);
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
  queue_.pop_front();
  if (!queue_.empty()) return doWrite();
  if (closeAfter_) doClose();
}

void WsSession::doClose() {
  if (closing_ || closed_) return;
  closing_ = true;
  ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

void WsSession::finish() {
  closed_ = true;
  queue_.clear();
  if (registered_) {
    registered_ = false;
    srv_.api.onSocketClosed(this);
  }
}

}  // namespace lirra::sync
