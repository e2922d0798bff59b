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
  bool claim(const QStringList& arguments);

  // The reason the socket could not be opened, when claim failed for that.
  QString error() const { return error_; }

 signals:
  // Another launch handed over; its arguments are not used.
  void another_launch();

 private:
  bool hand_over(const QStringList& arguments);

  QString socket_path_;
  QLocalServer server_;
  QString error_;
};

}  // namespace lirra
