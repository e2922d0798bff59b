#pragma once
#include <QWebEnginePage>

namespace lirra {

// The page of both windows. Its file chooser (Import a File, GIF or Picture)
// opens in the user's home folder, not in whatever folder the program was
// started from.
class AppPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& old_files,
                          const QStringList& accepted_types) override;
};

}  // namespace lirra
