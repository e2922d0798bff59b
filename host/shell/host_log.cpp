/*
 * Routes all of the program's log output through one Qt message handler that stamps each line with
 * the UTC time, category and level. Each line goes to stderr and, once log_to_file has succeeded,
 * also to a file readable by its owner only. Core log messages arrive through log::set_sink and
 * become Qt warnings under a category per area, so QT_LOGGING_RULES can silence them before they
 * reach the handler.
 */
#include "shell/host_log.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <cstdio>
#include <memory>

#include "core/log.h"

namespace lirra {

namespace {

Q_LOGGING_CATEGORY(logBridge, "lirra.bridge")
Q_LOGGING_CATEGORY(logClipboard, "lirra.clipboard")
Q_LOGGING_CATEGORY(logFiles, "lirra.files")
Q_LOGGING_CATEGORY(logSync, "lirra.sync")
Q_LOGGING_CATEGORY(logUpdates, "lirra.updates")
Q_LOGGING_CATEGORY(logStartup, "lirra.startup")

const QLoggingCategory& category(log::Area area) {
  switch (area) {
    case log::Area::Bridge: return logBridge();
    case log::Area::Clipboard: return logClipboard();
    case log::Area::Files: return logFiles();
    case log::Area::Sync: return logSync();
    case log::Area::Updates: return logUpdates();
    case log::Area::Startup: return logStartup();
  }
  // Reached only when area holds a value outside the enum; such lines fall back to the bridge
  // category.
  return logBridge();
}

// Lines come from the UI thread, the worker pool and the clipboard thread.
QMutex& lock() {
  static QMutex mutex;
  return mutex;
}

std::unique_ptr<QFile>& file() {
  // Stays empty until log_to_file succeeds, and until then write_line writes to stderr only.
  static std::unique_ptr<QFile> open;
  return open;
}

const char* level_name(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
  }
  return "log";
}

void write_line(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The line is formatted outside the lock, so threads wait only for the writes; a Files message
  // becomes "<time> lirra.files warning: <text>".
  const QByteArray line = QStringLiteral("%1 %2 %3: %4\n")
                              .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                   QString::fromLatin1(context.category ? context.category : "default"),
                                   QString::fromLatin1(level_name(type)), message)
                              .toUtf8();
  QMutexLocker guard(&lock());
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  // Flushed on every line so that nothing already logged is still buffered if the program dies.
  std::fflush(stderr);
  if (auto& out = file()) {
    out->write(line);
    out->flush();
  }
}

}  // namespace

void install_host_log() {
  qInstallMessageHandler(write_line);
  log::set_sink([](log::Area area, std::string_view message) {
    const auto& where = category(area);
    // Checked first, so a category switched off costs no string conversion.
    if (where.isWarningEnabled())
      QMessageLogger(nullptr, 0, nullptr, where.categoryName()).warning().noquote()
          << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
  });
}

bool log_to_file(const std::filesystem::path& path) {
  auto out = std::make_unique<QFile>(QString::fromStdString(path.string()));
  if (!out->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
  // The log may name files and commands; it stays readable by its owner only.
  out->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Swapped under the lock so write_line never writes to a file while it is being replaced; any
  // earlier file is closed when its unique_ptr is overwritten.
  QMutexLocker guard(&lock());
  file() = std::move(out);
  return true;
}

}  // namespace lirra
