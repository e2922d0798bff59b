#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebSocketServer>
#include <map>

#include "core/commands.h"

class QWebSocket;

namespace lirra {

// The bridge's fast road for commands that carry file contents: a WebSocket on
// the loopback interface. The web channel carries text at about 25 MB/s; this
// carries binary frames several times faster. Only the program's own pages may
// use it: the connection must come from the page origin and present the secret
// of this run.
//
// Frames: the page sends a text frame {"id", "name", "args", "headers", "body"}
// and, when "body" is true, one binary frame with the bytes. The host answers a
// text frame {"id", "ok", "result" | "error", "bytes"} and, when "bytes" is
// true, one binary frame with the result bytes.
class ByteChannel : public QObject {
  Q_OBJECT
 public:
  ByteChannel(const Dispatcher& dispatcher, QString allowed_origin, QObject* parent = nullptr);

  // Listens on 127.0.0.1 on a free port; false with error() when it cannot.
  bool listen();
  quint16 port() const;
  const QString& secret() const { return secret_; }
  QString error() const { return server_.errorString(); }

 private:
  void accept();
  void on_text(QWebSocket* socket, const QString& text);
  void on_binary(QWebSocket* socket, const QByteArray& data);
  void run(QWebSocket* socket, const std::string& name, CommandCall call, int id);

  // A call whose text frame said a binary frame follows.
  struct PendingCall {
    int id = 0;
    std::string name;
    CommandCall call;
  };

  const Dispatcher& dispatcher_;
  std::map<QWebSocket*, PendingCall> awaiting_body_;
  QString allowed_origin_;
  QString secret_;
  QWebSocketServer server_;
};

}  // namespace lirra
