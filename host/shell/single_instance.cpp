#include "shell/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>

namespace lirra {

SingleInstance::SingleInstance(QString socket_path, QObject* parent)
    : QObject(parent), socket_path_(std::move(socket_path)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      // Read (and discard) what the new launch sends, then bring the window up.
      connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        peer->readAll();
        peer->write("ok");
        peer->flush();
        peer->disconnectFromServer();
        emit another_launch();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::hand_over(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  if (!socket.waitForConnected(1000)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << arguments << QDir::currentPath();
  socket.write(message);
  if (!socket.waitForBytesWritten(2000)) return false;
  // Wait for the answer so that the running instance has acted on it.
  socket.waitForReadyRead(2000);
  return true;
}

bool SingleInstance::claim(const QStringList& arguments) {
  if (hand_over(arguments)) return false;
  // Nobody answered: a socket file left by a crashed instance is stale.
  QLocalServer::removeServer(socket_path_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socket_path_)) {
    error_ = server_.errorString();
    // Someone may have won the race between our check and our listen.
    if (hand_over(arguments)) return false;
    return true;  // run without the hand-over rather than not at all
  }
  return true;
}

}  // namespace lirra
