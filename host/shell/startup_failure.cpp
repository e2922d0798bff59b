#include "shell/startup_failure.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "core/log.h"
#include "shell/tray.h"

namespace lirra {

namespace {

// Platforms that draw nowhere a person looks: a dialog there would wait for
// an answer that never comes.
bool has_screen() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

void report_startup_failure(const QString& reason) {
  log::failure(log::Area::Startup, "Lirra failed to start: " + reason.toStdString());
  if (!qApp || !has_screen()) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Lirra"), QStringLiteral("Lirra couldn't start"), QMessageBox::Close);
  box.setInformativeText(reason.isEmpty() ? reason : reason.at(0).toUpper() + reason.mid(1) + QLatin1Char('.'));
  box.setWindowIcon(program_icon());
  box.exec();
}

}  // namespace lirra
