#include "shell/file_drop.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace lirra {

FileDropCatcher::FileDropCatcher(QWidget* window, OnDrop on_drop)
    : QObject(window), window_(window), on_drop_(std::move(on_drop)) {
  // The web view hands drags to inner widgets of its own making, so the
  // catcher watches the whole application and keeps to this window.
  qApp->installEventFilter(this);
  window->setAcceptDrops(true);
}

bool FileDropCatcher::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop && type != QEvent::DragLeave)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !window_ || widget->window() != window_) return false;
  if (type == QEvent::DragLeave) return true;
  auto* drag = static_cast<QDropEvent*>(event);
  if (!drag->mimeData() || !drag->mimeData()->hasUrls()) return false;
  if (!on_drop_) {
    drag->ignore();  // a window that takes no files refuses them
    return true;
  }
  drag->setDropAction(Qt::CopyAction);
  drag->accept();
  if (type != QEvent::Drop) return true;
  std::vector<std::filesystem::path> paths;
  for (const QUrl& url : drag->mimeData()->urls())
    if (url.isLocalFile()) paths.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
  if (on_drop_) on_drop_(paths);
  return true;
}

}  // namespace lirra
