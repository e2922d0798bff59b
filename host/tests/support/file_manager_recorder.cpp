// Stands in for the desktop's file manager on the session bus: owns
// org.freedesktop.FileManager1 and writes each ShowItems call to a file as
// one line of JSON ({"uris": [...], "startupId": "..."}).
//   lirra_file_manager_recorder <record file>
// Prints "ready" once the name is owned.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <cstdio>

class FileManager1 : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit FileManager1(QString record) : record_(std::move(record)) {}

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    QFile file(record_);
    if (!file.open(QIODevice::Append)) return;
    const QJsonObject line{{"uris", QJsonArray::fromStringList(uris)}, {"startupId", startupId}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
  }
  void ShowFolders(const QStringList&, const QString&) {}
  void ShowItemProperties(const QStringList&, const QString&) {}

 private:
  QString record_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  FileManager1 manager(QString::fromLocal8Bit(argv[1]));
  auto bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
    std::fprintf(stderr, "cannot own org.freedesktop.FileManager1: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "file_manager_recorder.moc"
