#pragma once
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace lirra {

// One running program per user: the first launch listens on a local socket
// named after the identifier; later launches hand their arguments over and
// leave without opening a window.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString socket_path, QObject* parent = nullptr);

  // True when this process is now the running instance. False when another
  // instance took the hand-over (the caller then exits with status 0).
  // `activation_token` (XDG_ACTIVATION_TOKEN of this launch) travels along, so
  // that the running instance may bring its window forward on Wayland.
  bool claim(const QStringList& arguments, const QString& activation_token = {});

  // Hands the arguments to a running instance without becoming one; false
  // when none answered. Needs no application object.
  static bool send(const QString& socket_path, const QStringList& arguments, const QString& activation_token);

  // The reason the socket could not be opened, when claim failed for that.
  QString error() const { return error_; }

 signals:
  // Another launch handed over.
  void another_launch();
  // Another launch asked for Quick Pick (lirra --pick), with its activation
  // token (empty when it had none).
  void pick_requested(const QString& activation_token);

 private:

  QString socket_path_;
  QLocalServer server_;
  QString error_;
};

}  // namespace lirra
