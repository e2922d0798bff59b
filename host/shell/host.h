#pragma once
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/commands.h"
#include "core/files/file_store.h"
#include "core/prefs_commands.h"
#include "core/state.h"
#include "core/update/update_clock.h"
#include "core/update/updater.h"
#include "platform/platform.h"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace lirra {

class ByteChannel;
class ClipboardWatcher;
class DesktopNotes;
class HostMenu;
class EventHub;
class PageBridge;
class PageScheme;
class QtWorkerPool;
class TestProbe;
class Tray;
class WebWindow;

struct LaunchOptions {
  bool hidden = false;  // "--hidden": the login item starts the program without its window
};

// The running program: shared state, platform services, the two windows and
// the bridge between their pages and the commands.
class Host : public QObject {
  Q_OBJECT
 public:
  Host(LaunchOptions options, platform::Platform platform);
  ~Host() override;

  // Creates the web profile, the byte channel and both windows (hidden). On
  // failure answers the reason and the program must not go on.
  QString start();
  // The set-up step: runs once on the UI thread before events are served.
  void setup();

  void show_main_window();
  void toggle_quick_pick();
  void hide_pick();

  State& state() { return state_; }

 private:
  void install_commands();
  void save_download(QWebEngineDownloadRequest* download);
  void install_test_commands();
  void install_files_store();
  PrefsServices prefs_services();
  void build_tray();
  void start_test_probe();
  void start_updates();
  QString make_bridge_script(const QString& label) const;
  WebWindow* window(std::string_view label) const;

  // Exports saved in this run: the only files show_download opens the folder of.
  std::vector<std::filesystem::path> saved_downloads_;
  LaunchOptions options_;
  platform::Platform platform_;
  State state_;
  std::unique_ptr<QtWorkerPool> workers_;
  std::unique_ptr<Dispatcher> dispatcher_;
  EventHub* events_ = nullptr;
  ByteChannel* bytes_ = nullptr;
  QWebEngineProfile* profile_ = nullptr;
  PageScheme* scheme_ = nullptr;
  WebWindow* main_ = nullptr;
  WebWindow* pick_ = nullptr;
  Tray* tray_ = nullptr;
  HostMenu* menu_ = nullptr;
  DesktopNotes* notes_ = nullptr;
  TestProbe* probe_ = nullptr;
  std::unique_ptr<FileStore> files_;
  // Declared last: they stop before the platform and State they read go away.
  std::unique_ptr<ClipboardWatcher> watcher_;
  update::SteadyUpdateClock update_clock_;
  std::unique_ptr<update::Updater> updater_;
};

}  // namespace lirra
