/*
 * Accepts loopback WebSocket connections, checks each one's origin and this run's secret, then
 * turns frames into dispatcher calls. A text frame runs its command at once or, when body is true,
 * waits in awaiting_body_ under its socket until the next binary frame brings the bytes. run sends
 * the answer back as a text frame, followed by a binary frame when the result is bytes.
 */
#include "shell/byte_channel.h"

#include <sodium.h>

#include <QUrlQuery>
#include <QWebSocket>

namespace lirra {

namespace {

// 32 random bytes become 64 lowercase hex characters, so the secret can travel as a plain URL
// query value.
QString random_secret() {
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  return QString::fromLatin1(hex);
}

}  // namespace

ByteChannel::ByteChannel(const Dispatcher& dispatcher, QString allowed_origin, QObject* parent)
    : QObject(parent),
      dispatcher_(dispatcher),
      allowed_origin_(std::move(allowed_origin)),
      secret_(random_secret()),
      server_(QStringLiteral("lirra-bytes"), QWebSocketServer::NonSecureMode) {
  connect(&server_, &QWebSocketServer::newConnection, this, &ByteChannel::accept);
}

// Port 0 lets the system choose a free port, which port() reads back after a successful listen.
bool ByteChannel::listen() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 ByteChannel::port() const { return server_.serverPort(); }

void ByteChannel::accept() {
  while (QWebSocket* socket = server_.nextPendingConnection()) {
    const QString offered = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("s"));
    const bool own_page = socket->origin() == allowed_origin_;
    const QByteArray a = offered.toLatin1(), b = secret_.toLatin1();
    // The lengths are compared first because sodium_memcmp needs equal sizes; its byte comparison
    // takes the same time wherever the bytes differ.
    const bool secret_ok = a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), a.size()) == 0;
    // deleteLater leaves the deletion to the event loop instead of deleting the socket while its
    // connection is being handled.
    if (!own_page || !secret_ok) {
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { on_text(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray& data) { on_binary(socket, data); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      // Removing the waiting call means a later socket at the same address finds no stale entry.
      awaiting_body_.erase(socket);
      socket->deleteLater();
    });
  }
}

void ByteChannel::on_text(QWebSocket* socket, const QString& text) {
  // With exceptions off, bad JSON parses to a discarded value, which is_object rejects, so the
  // connection closes.
  const Json frame = Json::parse(text.toStdString(), nullptr, false);
  if (!frame.is_object() || !frame.contains("id") || !frame["id"].is_number_integer() || !frame.contains("name") ||
      !frame["name"].is_string()) {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError);
    return;
  }
  PendingCall pending;
  pending.id = frame["id"].get<int>();
  pending.name = frame["name"].get<std::string>();
  pending.call.args = frame.value("args", Json::object());
  if (auto headers = frame.find("headers"); headers != frame.end() && headers->is_object())
    for (const auto& [key, value] : headers->items())
      if (value.is_string()) pending.call.headers[key] = value.get<std::string>();
  // A second text frame before the binary one replaces the waiting call, and the first call is
  // never answered.
  if (frame.value("body", false)) {
    awaiting_body_[socket] = std::move(pending);
    return;
  }
  run(socket, pending.name, std::move(pending.call), pending.id);
}

void ByteChannel::on_binary(QWebSocket* socket, const QByteArray& data) {
  // A binary frame with no waiting call closes the connection.
  auto it = awaiting_body_.find(socket);
  if (it == awaiting_body_.end()) {
    socket->close(QWebSocketProtocol::CloseCodeProtocolError);
    return;
  }
  PendingCall pending = std::move(it->second);
  awaiting_body_.erase(it);
  pending.call.body.assign(data.begin(), data.end());
  pending.call.has_body = true;
  run(socket, pending.name, std::move(pending.call), pending.id);
}

void ByteChannel::run(QWebSocket* socket, const std::string& name, CommandCall call, int id) {
  // The answer may come after the socket is deleted; the QPointer is then null and the callback
  // returns.
  QPointer<QWebSocket> target(socket);
  dispatcher_.dispatch(name, std::move(call), [target, id](CommandResult result) {
    if (!target) return;
    // Example: an error answers {"id":7,"ok":false,"error":...}; a bytes result answers
    // {"id":7,"ok":true,"bytes":true}, then its binary frame.
    Json answer = {{"id", id}, {"ok", !result.is_error()}};
    if (result.is_error())
      answer["error"] = result.error_text();
    else if (result.is_bytes())
      answer["bytes"] = true;
    else
      answer["result"] = result.json();
    target->sendTextMessage(QString::fromStdString(answer.dump()));
    if (result.is_bytes()) {
      const Bytes& data = result.data();
      target->sendBinaryMessage(QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
    }
  });
}

}  // namespace lirra
