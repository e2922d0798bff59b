#include "shell/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>

namespace lirra {

SingleInstance::SingleInstance(QString socket_path, QObject* parent)
    : QObject(parent), socket_path_(std::move(socket_path)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      // Read what the new launch sends, then act on it: Quick Pick for
      // --pick, else the main window.
      connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        QDataStream in(peer->readAll());
        QStringList arguments;
        QString folder, token;
        in >> arguments >> folder >> token;
        peer->write("ok");
        peer->flush();
        peer->disconnectFromServer();
        if (arguments.contains(QStringLiteral("--pick"))) emit pick_requested(token);
        else emit another_launch();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::send(const QString& socket_path, const QStringList& arguments, const QString& activation_token) {
  QLocalSocket socket;
  socket.connectToServer(socket_path);
  if (!socket.waitForConnected(1000)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << arguments << QDir::currentPath() << activation_token;
  socket.write(message);
  if (!socket.waitForBytesWritten(2000)) return false;
  // Wait for the answer so that the running instance has acted on it.
  socket.waitForReadyRead(2000);
  return true;
}

bool SingleInstance::claim(const QStringList& arguments, const QString& activation_token) {
  if (send(socket_path_, arguments, activation_token)) return false;
  // Nobody answered: a socket file left by a crashed instance is stale.
  QLocalServer::removeServer(socket_path_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socket_path_)) {
    error_ = server_.errorString();
    // Someone may have won the race between our check and our listen.
    if (send(socket_path_, arguments, activation_token)) return false;
    return true;  // run without the hand-over rather than not at all
  }
  return true;
}

}  // namespace lirra
