#include "shell/app_page.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace lirra {

namespace {

// The page's accept list (".csv", "image/*", "text/plain") as the dialog's
// name filter.
QString name_filter(const QStringList& accepted_types) {
  QStringList patterns;
  QMimeDatabase mimes;
  for (const QString& type : accepted_types) {
    if (type.startsWith('.')) {
      patterns << QStringLiteral("*") + type;
    } else if (type.endsWith(QStringLiteral("/*"))) {
      const QString group = type.left(type.size() - 1);
      for (const QMimeType& mime : mimes.allMimeTypes())
        if (mime.name().startsWith(group)) patterns << mime.globPatterns();
    } else {
      patterns << mimes.mimeTypeForName(type).globPatterns();
    }
  }
  patterns.removeDuplicates();
  if (patterns.isEmpty()) return {};
  return QStringLiteral("Supported files (%1)").arg(patterns.join(' '));
}

// The folder the dialog opens in: a file the page offers when it names one
// that exists, else the user's home. The engine offers an empty name, which
// the dialog would read as the folder the program happened to start from.
QString start_folder(const QStringList& old_files) {
  for (const QString& file : old_files) {
    const QFileInfo info(file);
    if (!file.isEmpty() && info.isAbsolute() && info.exists()) return file;
  }
  return QDir::homePath();
}

}  // namespace

QStringList AppPage::chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                                 const QStringList& accepted_types) {
  const QString start = start_folder(old_files);
  const QString filter = name_filter(accepted_types);
  if (mode == FileSelectOpenMultiple) return QFileDialog::getOpenFileNames(qobject_cast<QWidget*>(parent()), QString(), start, filter);
  const QString one = QFileDialog::getOpenFileName(qobject_cast<QWidget*>(parent()), QString(), start, filter);
  return one.isEmpty() ? QStringList() : QStringList{one};
}

}  // namespace lirra
