// Takes the CLIPBOARD with several formats at once, as applications such as
// password managers do, for the end-to-end tests and the clipboard benchmark.
//
//   lirra_clip_owner [--text TEXT] [--data FORMAT VALUE] [--file FORMAT PATH] …
//
// Prints "owned" once it holds the clipboard and serves it until its
// standard input closes.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto* mime = new QMimeData;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--text" && i + 1 < args.size()) {
      mime->setText(args[++i]);
    } else if (args[i] == "--data" && i + 2 < args.size()) {
      mime->setData(args[i + 1], args[i + 2].toUtf8());
      i += 2;
    } else if (args[i] == "--file" && i + 2 < args.size()) {
      QFile file(args[i + 2]);
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[i + 2]));
        return 2;
      }
      mime->setData(args[i + 1], file.readAll());
      i += 2;
    } else {
      std::fprintf(stderr, "usage: lirra_clip_owner [--text TEXT] [--data FORMAT VALUE] [--file FORMAT PATH]…\n");
      return 2;
    }
  }
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  std::printf("%s\n", QGuiApplication::clipboard()->ownsClipboard() ? "owned" : "refused");
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
  });
  return app.exec();
}
