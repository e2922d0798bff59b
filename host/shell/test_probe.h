#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "core/json.h"

class QTimer;

namespace lirra {

// Keeps a file holding a JSON picture of the program's inner state up to date
// (checked every 50 ms, rewritten whole when it changed). Only end-to-end tests
// turn it on.
class TestProbe : public QObject {
  Q_OBJECT
 public:
  TestProbe(QString path, QObject* parent, std::function<Json()> picture);
  void write();

 private:
  QString path_;
  std::function<Json()> picture_;
  std::string last_;
  QTimer* timer_;
};

}  // namespace lirra
