/*
 * A 10 ms precise heartbeat records how late each beat arrives, and a separate 50 ms timer
 * rebuilds the JSON picture with that stall list appended, writing the file only when its text
 * differs from the last committed write. Both timers run on the object's own thread.
 */
#include "shell/test_probe.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTimer>

namespace lirra {

namespace {

constexpr int kBeatMs = 10;
constexpr qint64 kStallMs = 20;  // later than this counts as a stall
constexpr std::size_t kStallsKept = 100;

qint64 monotonic_ms() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

}  // namespace

TestProbe::TestProbe(QString path, QObject* parent, std::function<Json()> picture)
    : QObject(parent), path_(std::move(path)), picture_(std::move(picture)), timer_(new QTimer(this)) {
  connect(timer_, &QTimer::timeout, this, &TestProbe::write);
  timer_->start(50);
  heartbeat_ = new QTimer(this);
  heartbeat_->setTimerType(Qt::PreciseTimer);
  connect(heartbeat_, &QTimer::timeout, this, &TestProbe::tick);
  last_beat_ = monotonic_ms();
  heartbeat_->start(kBeatMs);
  write();
}

void TestProbe::tick() {
  const qint64 now = monotonic_ms();
  // A beat due 10 ms after the last one but arriving 45 ms after it is 35 ms late. That is above
  // the 20 ms threshold, so it is recorded.
  const qint64 late = now - last_beat_ - kBeatMs;
  last_beat_ = now;
  if (late <= kStallMs) return;
  stalls_.emplace_back(QDateTime::currentMSecsSinceEpoch(), late);
  if (stalls_.size() > kStallsKept) stalls_.pop_front();
}

void TestProbe::write() {
  Json picture = picture_();
  Json stalls = Json::array();
  for (const auto& [at, late] : stalls_) stalls.push_back(Json{{"at", at}, {"ms", late}});
  picture["guiStalls"] = std::move(stalls);
  const std::string text = picture.dump();
  if (text == last_) return;
  // Written aside and renamed, so a reader never sees half a picture.
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(text.data(), static_cast<qint64>(text.size()));
  // last_ changes only after a successful commit, so a failed write is tried again on the next 50
  // ms tick.
  if (file.commit()) last_ = text;
}

}  // namespace lirra
