#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

namespace lirra {

// Catches files dragged from a file manager onto one window before the web
// view sees them: a web view would otherwise open a dropped file as a page in
// place of the app. Drags that carry no files pass through to the page.
class FileDropCatcher : public QObject {
  Q_OBJECT
 public:
  using OnDrop = std::function<void(const std::vector<std::filesystem::path>&)>;
  // Without `on_drop` the window refuses files.
  FileDropCatcher(QWidget* window, OnDrop on_drop);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  OnDrop on_drop_;
};

}  // namespace lirra
