// The web engine alone, for the start-up benchmark: a window with a web view on
// a named, persistent profile loads a one-line page, set up as the program
// sets up its own (the same Chromium switches, Qt Quick drawing in software),
// and prints the page's navigation start and the moment it has loaded, both
// in milliseconds since the epoch, as one JSON line. What the program takes
// beyond this is its own start; this much is the engine's.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --process-per-site";
  if (geteuid() == 0) flags += " --no-sandbox";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);

  auto* profile = new QWebEngineProfile(QStringLiteral("bare"), &app);
  profile->setPersistentStoragePath(QDir::temp().filePath(QStringLiteral("bare-engine-profile")));
  QWebEngineView view;
  auto* page = new QWebEnginePage(profile, &view);
  view.setPage(page);
  QObject::connect(page, &QWebEnginePage::loadFinished, [page](bool) {
    const qint64 loaded = QDateTime::currentMSecsSinceEpoch();
    page->runJavaScript(QStringLiteral("performance.timeOrigin"), [loaded](const QVariant& origin) {
      std::printf("{\"navigation\": %.1f, \"loaded\": %lld}\n", origin.toDouble(), static_cast<long long>(loaded));
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  });
  view.resize(400, 300);
  view.show();
  view.setUrl(QUrl(QStringLiteral("data:text/html,<!doctype html><p>ready</p>")));
  return QApplication::exec();
}
