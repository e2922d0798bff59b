#include <cstdlib>

#include <QProcess>
#include <QString>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

std::optional<std::string> XdgUrlOpener::open(const std::string& url) {
  // Started as a program with one argument, never through a shell, so nothing
  // in the address can become a command.
  QString program = QStringLiteral("xdg-open");
  if (const char* override_program = std::getenv("LIRRA_URL_OPENER"); override_program && *override_program)
    program = QString::fromUtf8(override_program);
  QProcess process;
  process.setProgram(program);
  process.setArguments({QString::fromStdString(url)});
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  qint64 pid = 0;
  if (!process.startDetached(&pid)) return process.errorString().toStdString();
  return std::nullopt;
}

}  // namespace lirra::platform::x11
