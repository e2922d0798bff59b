/*
 * Asks the user for a folder with the toolkit's dialog. The dialog always runs on the UI thread; a
 * caller on a worker thread is blocked until it closes.
 */
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QThread>

#include "platform/x11/x11_platform.h"

namespace lirra::platform::x11 {

std::optional<std::filesystem::path> QtFolderPicker::choose_folder(const std::string& title) {
  std::optional<std::filesystem::path> chosen;
  const auto ask = [&] {
    const QString folder = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title), QString(),
                                                             QFileDialog::ShowDirsOnly);
    // Cancelling yields an empty string and so nullopt; encodeName gives the bytes the file system
    // uses.
    if (!folder.isEmpty()) chosen = std::filesystem::path(QFile::encodeName(folder).toStdString());
  };
  // Dialogs live on the UI thread; a worker waits there for the answer.
  if (QThread::currentThread() == qApp->thread())
    ask();
  else
    QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
  return chosen;
}

}  // namespace lirra::platform::x11
