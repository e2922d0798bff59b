#include "shell/test_probe.h"

#include <QSaveFile>
#include <QTimer>

namespace lirra {

TestProbe::TestProbe(QString path, QObject* parent, std::function<Json()> picture)
    : QObject(parent), path_(std::move(path)), picture_(std::move(picture)), timer_(new QTimer(this)) {
  connect(timer_, &QTimer::timeout, this, &TestProbe::write);
  timer_->start(50);
  write();
}

void TestProbe::write() {
  const std::string text = picture_().dump();
  if (text == last_) return;
  // Written aside and renamed, so a reader never sees half a picture.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.data(), static_cast<qint64>(text.size()));
  if (file.commit()) last_ = text;
}

}  // namespace lirra
