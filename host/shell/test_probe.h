#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <deque>
#include <utility>

#include "core/json.h"

class QTimer;

namespace lirra {

// Keeps a file holding a JSON picture of the program's inner state up to date
// (checked every 50 ms, rewritten whole when it changed). Only end-to-end tests
// turn it on. It also keeps the GUI thread's recent stalls ("guiStalls": when,
// wall clock in ms, and for how long a 10 ms timer came late), so that a test
// can show that some work never held the windows up.
class TestProbe : public QObject {
  Q_OBJECT
 public:
  TestProbe(QString path, QObject* parent, std::function<Json()> picture);
  void write();

 private:
  QString path_;
  std::function<Json()> picture_;
  void tick();

  std::string last_;
  QTimer* timer_;
  QTimer* heartbeat_;
  qint64 last_beat_ = 0;                           // monotonic ms
  std::deque<std::pair<qint64, qint64>> stalls_;  // (wall clock ms, ms late)
};

}  // namespace lirra
