#include "shell/run.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "app_config.h"
#include "core/log.h"
#include "platform/process.h"
#include "platform/session_end.h"
#include "shell/host.h"
#include "shell/host_log.h"
#include "shell/page_scheme.h"
#include "shell/single_instance.h"
#include "shell/startup_failure.h"

// Resources of a static library are registered by hand, outside any namespace.
static void init_shell_resources() { Q_INIT_RESOURCE(shell); }

namespace lirra {

namespace {

int fail_start(const QString& reason) {
  report_startup_failure(reason);
  return 1;
}

// Chromium reads its switches from the environment before the first web view
// exists.
void prepare_web_engine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // Both windows show the same origin; one renderer process serves both.
  flags += " --process-per-site";
  // The sandbox cannot start as root; ordinary users keep it.
  if (platform::running_as_superuser()) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  // The pages are lists and forms: drawn in software they look the same, and
  // the program's windows keep no OpenGL surfaces and buffers (on machines
  // without a graphics driver, Mesa's software OpenGL): about 45 MiB less. A
  // user's own choice stands.
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // Tests drive the pages through the remote-debugging port, on loopback only
  // and only when asked for.
  bool ok = false;
  const int port = qEnvironmentVariableIntValue("LIRRA_DEVTOOLS_PORT", &ok);
  if (ok && port > 0 && port < 65536) qputenv("QTWEBENGINE_REMOTE_DEBUGGING", QByteArray("127.0.0.1:") + QByteArray::number(port));
  else qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
}

QString instance_socket_path() {
  // The runtime folder is private to the user; without one, Qt's own default
  // location for local sockets is used.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString name = QString::fromLatin1(config::kIdentifier) + QStringLiteral(".instance");
  return runtime.startsWith('/') ? QDir(runtime).filePath(name) : name;
}

}  // namespace

int run(int argc, char** argv) {
  platform::hold_session_end();
  init_shell_resources();
  install_host_log();
  LaunchOptions options;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.back() == QLatin1String("--hidden")) options.hidden = true;
  }
  // `lirra --pick` opens or closes Quick Pick in the running program: what a
  // desktop's own shortcut runs where apps cannot claim keys (Wayland). It
  // hands over before connecting to the display, so that it costs little, and
  // passes on the token with which the desktop lets a window take the focus.
  const bool pick = arguments.contains(QStringLiteral("--pick"));
  const QString activation_token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  if (pick && SingleInstance::send(instance_socket_path(), arguments, activation_token)) return 0;
  if (pick) options.hidden = true;

  prepare_web_engine();
  register_page_scheme();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(config::kProductName));
  QApplication::setApplicationVersion(QString::fromLatin1(config::kVersion));
  // The desktop entry's file name: Qt drops a trailing ".desktop" from it, and
  // the identifier itself ends in ".desktop", so the entry's full name is
  // given. Wayland compositors match windows (app_id) to the entry by it.
  QApplication::setDesktopFileName(QString::fromLatin1(config::kIdentifier) + QStringLiteral(".desktop"));
  QApplication::setQuitOnLastWindowClosed(false);
  // A logout, Ctrl+C or a closed terminal quits the way "Quit Lirra" does.
  const auto session_end = platform::watch_session_end([] { QCoreApplication::exit(0); });

  SingleInstance instance(instance_socket_path());
  if (!instance.claim(arguments, activation_token)) return 0;

  Host host(options, platform::make_platform());
  if (QString failure = host.start(); !failure.isEmpty()) return fail_start(failure);
  QObject::connect(&instance, &SingleInstance::another_launch, &host, &Host::show_main_window);
  QObject::connect(&instance, &SingleInstance::pick_requested, &host, [&host](const QString& token) {
    // Qt's Wayland windows take the token from the environment the next time
    // they ask for the focus.
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    host.toggle_quick_pick();
  });
  host.setup();
  if (pick) host.toggle_quick_pick();
  return QApplication::exec();
}

}  // namespace lirra
