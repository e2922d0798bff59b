#include "shell/host.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app_config.h"
#include "core/clipboard_read.h"
#include "core/desktop_shortcut_command.h"
#include "core/events.h"
#include "core/files/files_commands.h"
#include "core/identity_store.h"
#include "core/link_commands.h"
#include "core/log.h"
#include "core/paste_folder.h"
#include "core/prefs_commands.h"
#include "core/prefs_file.h"
#include "core/sync_server.h"
#include "core/window_table.h"
#include "shell/byte_channel.h"
#include "shell/clipboard_watcher.h"
#include "shell/desktop_commands.h"
#include "shell/desktop_notes.h"
#include "shell/event_hub.h"
#include "shell/file_drop.h"
#include "shell/host_log.h"
#include "shell/host_menu.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"
#include "shell/test_probe.h"
#include "shell/tray.h"
#include "shell/paste_command.h"
#include "shell/startup_failure.h"
#include "shell/web_window.h"
#include "shell/worker_pool.h"

namespace lirra {

namespace {
// When the Quick Pick page loads if the main page has not finished by then.
constexpr int kPickPageAtLatest = 3000;
// How long Quick Pick stays shown unseen after its page has loaded, long
// enough for the engine to draw it once.
constexpr int kPickPrepareHold = 1000;
// How long Quick Pick's page stays awake after the window hides: long enough
// for the next pick of a run of them, short enough that an idle program
// soon stops waking.
constexpr int kPickAwakeAfterHiding = 60'000;
// How long a quit waits for commands under way (a paste, a file being saved).
constexpr int kQuitWorkLimitMs = 3000;
}  // namespace

Host::Host(LaunchOptions options, platform::Platform platform)
    : options_(options),
      platform_(std::move(platform)),
      workers_(std::make_unique<QtWorkerPool>()),
      dispatcher_(std::make_unique<Dispatcher>(*workers_)),
      events_(new EventHub(this)) {
  install_commands();
}

Host::~Host() {
  // Reads the watcher is waiting for give up, so that it stops at once.
  if (platform_.clipboard) platform_.clipboard->close();
  watcher_.reset();
  workers_->finish(kQuitWorkLimitMs);
  // The windows (and the pages in them) go before the profile they were
  // made on: the engine must not release a profile whose pages live on.
  delete pick_;
  delete main_;
  pick_ = main_ = nullptr;
}

QString Host::start() {
  // The web view's storage (local storage, IndexedDB) lives in the user's data
  // folder and is shared by both windows.
  const auto data_home = platform_.folders->data_home();
  if (!data_home) return QStringLiteral("cannot find the user's data folder (HOME is not set)");
  const std::filesystem::path profile_dir = *data_home / config::kIdentifier;
  std::error_code error;
  std::filesystem::create_directories(profile_dir / "WebEngine", error);
  if (error || !std::filesystem::is_directory(profile_dir / "WebEngine"))
    return QStringLiteral("cannot create the folder %1: %2")
        .arg(QString::fromStdString((profile_dir / "WebEngine").string()),
             QString::fromStdString(error ? error.message() : std::string("it is not a folder")));

  // Asked for when a user reports a fault: the same lines as stderr, kept.
  if (platform_.environment && platform_.environment->variable("LIRRA_LOG_FILE") == "1" &&
      !log_to_file(profile_dir / "lirra.log"))
    log::failure(log::Area::Startup, "cannot open the log file in the data folder");

  bytes_ = new ByteChannel(*dispatcher_, QString::fromLatin1(kPageOrigin), this);
  if (!bytes_->listen()) return QStringLiteral("cannot open the page bridge: %1").arg(bytes_->error());

  profile_ = new QWebEngineProfile(QStringLiteral("lirra"), this);
  const QString storage = QString::fromStdString((profile_dir / "WebEngine").string());
  profile_->setPersistentStoragePath(storage);
  profile_->setCachePath(storage + QStringLiteral("/cache"));
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  connect(profile_, &QWebEngineProfile::downloadRequested, this, &Host::save_download);
  // The sync server chosen in Settings, admitted from the first page on.
  const std::string chosen = platform_.folders ? load_prefs(*platform_.folders).sync_server : std::string();
  scheme_ = new PageScheme(PagePolicy::for_build(bytes_->port(), chosen_sync_origin(chosen)), events_->parcels(), this);
  profile_->installUrlSchemeHandler(kPageScheme, scheme_);

  for (const WindowInfo& info : kWindowTable) {
    const QString label = QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
    auto* bridge = new PageBridge(label, *dispatcher_, this);
    events_->add_page(bridge);
    auto* window = new WebWindow(info, profile_, bridge, make_bridge_script(label));
    (info.label == kMainLabel ? main_ : pick_) = window;
    window->winId();  // the native window exists from the start, hidden
  }
  // The main page starts first and alone: its web process and the page's
  // parse then have the processor to themselves. The Quick Pick page follows
  // as soon as the main page has loaded (or after a while at the latest), long
  // before anyone reaches for the shortcut; an earlier press loads it at once.
  if (main_) {
    // Without its page the program can do nothing; the user hears why.
    connect(main_->view(), &QWebEngineView::loadFinished, this, [](bool ok) {
      if (ok) return;
      report_startup_failure(QStringLiteral("its window's page did not load"));
      QCoreApplication::exit(1);
    }, Qt::SingleShotConnection);
    main_->load_page();
  }
  if (pick_) {
    if (main_) {
      connect(main_->view(), &QWebEngineView::loadFinished, pick_, [this] { pick_->load_page_once(); });
      connect(pick_->view(), &QWebEngineView::loadFinished, pick_, [this] { pick_->prepare_unseen(kPickPrepareHold); },
              Qt::SingleShotConnection);
      QTimer::singleShot(kPickPageAtLatest, pick_, [this] { pick_->load_page_once(); });
    } else {
      pick_->load_page();
    }
  }
  return {};
}

QString Host::make_bridge_script(const QString& label) const {
  QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QFile bridge_js(QStringLiteral(":/lirra/bridge.js"));
  channel_js.open(QIODevice::ReadOnly);
  bridge_js.open(QIODevice::ReadOnly);
  QString bridge = QString::fromUtf8(bridge_js.readAll());
  bridge.replace(QStringLiteral("__LABEL__"), label);
  bridge.replace(QStringLiteral("__BYTES_URL__"),
                 QStringLiteral("ws://127.0.0.1:%1/?s=%2").arg(bytes_->port()).arg(bytes_->secret()));
  bridge.replace(QStringLiteral("__COMMANDS__"), QString::fromStdString(describe_commands(*dispatcher_).dump()));
  return QString::fromUtf8(channel_js.readAll()) + QStringLiteral("\n") + bridge;
}

WebWindow* Host::window(std::string_view label) const {
  if (label == kMainLabel) return main_;
  if (label == kPickLabel) return pick_;
  return nullptr;
}

PrefsServices Host::prefs_services() {
  return PrefsServices{state_,
                       *events_,
                       platform_.folders.get(),
                       platform_.login_item.get(),
                       platform_.environment.get(),
                       platform_.global_shortcut.get(),
                       platform_.appearance.get()};
}

void Host::setup() {
  // 1–3: preferences, the paused flag and the shortcut (the stored one, else
  // the default, else none).
  if (platform_.global_shortcut) platform_.global_shortcut->set_on_press([this] { toggle_quick_pick(); });
  PrefsServices services = prefs_services();
  apply_startup_prefs(services);
  // 4: the tray and its menu, with the login item's state.
  build_tray();
  // Both pages follow the desktop's light or dark preference as it changes.
  if (platform_.appearance) {
    platform_.appearance->set_on_change([this] {
      const auto scheme = platform_.appearance->color_scheme();
      events_->send(kEventAppearance, Json{{"colorScheme", scheme ? Json(*scheme) : Json(nullptr)}});
    });
  }

  if (main_) {
    main_->on_close_request = [this] {
      main_->hide();
      // With no tray icon to come back through, the user hears where Lirra went.
      if (!menu_->tray_shown()) notes_->tell_still_running(state_.shortcut.get().held);
    };
    if (!options_.hidden) main_->show();
  }
  if (pick_) {
    pick_->on_focus_lost = [this] { pick_->hide(); };
    // Picks often come several in a row; each must draw at once.
    pick_->keep_page_awake_after_hiding(kPickAwakeAfterHiding);
    pick_->on_shown = [this] {
      if (platform_.window_hints) platform_.window_hints->skip_taskbar(pick_->winId());
    };
  }
  // The received-files store was made with the commands; from now on it
  // hears of files dropped on the main window.
  if (main_) new FileDropCatcher(main_, [this](const auto& paths) { files_->files_dropped(paths); });
  if (pick_) new FileDropCatcher(pick_, nullptr);
  start_updates();
  // Pictures pasted more than a day ago go, even when no paste follows.
  if (platform_.folders && platform_.private_folders) {
    if (auto root = paste_root(*platform_.folders, *platform_.private_folders)) {
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      remove_old_pastes(*root, now.count());
    }
  }

  // The clipboard watcher, on a thread of its own.
  if (platform_.clipboard && platform_.image_codec) {
    watcher_ = std::make_unique<ClipboardWatcher>(*platform_.clipboard, *platform_.image_codec, state_, *events_);
    watcher_->start();
  }
}

// Exports made by the page (backups, reply tables) go straight to the user's
// Downloads folder, as a browser with default settings would do.
void Host::save_download(QWebEngineDownloadRequest* download) {
  const auto folder = platform_.folders->downloads();
  if (!folder) {
    download->cancel();
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  download->setDownloadDirectory(QString::fromStdString(folder->string()));
  // The page hears where the file went, so its note can name it and offer
  // to show it.
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download] {
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) return;
    const std::filesystem::path saved =
        std::filesystem::path(download->downloadDirectory().toStdString()) / download->downloadFileName().toStdString();
    saved_downloads_.push_back(saved);
    events_->send(kEventDownloadSaved,
                  Json{{"name", saved.filename().string()}, {"folder", saved.parent_path().filename().string()}},
                  std::string(kMainLabel));
  });
  download->accept();
}

void Host::build_tray() {
  QApplication::setWindowIcon(program_icon());
  TrayActions actions;
  actions.open = [this] { show_main_window(); };
  actions.pick = [this] { toggle_quick_pick(); };
  actions.pause = [this] {
    PrefsServices services = prefs_services();
    set_capture_paused(services, !state_.capture_paused.load());
  };
  actions.login = [this] { tray_->set_login_checked(toggle_login_item(platform_.login_item.get())); };
  actions.update = [this] {
    if (updater_) updater_->update_item_chosen();
  };
  actions.quit = [] { QCoreApplication::exit(0); };
  tray_ = new Tray(std::move(actions), state_.prefs.get().paused, login_item_enabled(platform_.login_item.get()), this);
  state_.pause_item.set(tray_->pause_item());
  state_.update_item.set(tray_->update_item());
  // Only a copy that can install updates, from a build that names where they
  // come from, offers them.
  const auto place = platform_.installer ? platform_.installer->place() : platform::InstallPlace::Elsewhere;
  const bool offered = update::updates_offered(update::updater_settings(platform_.environment.get()), place);
  tray_->set_update_item_visible(offered);
  menu_->attach(tray_, offered ? "self" : place == platform::InstallPlace::SystemPackage ? "package" : "none");
  start_test_probe();
}

void Host::start_updates() {
  if (!platform_.https || !platform_.installer) return;
  update::UpdaterParts parts{state_, *events_, *platform_.https, *platform_.installer, update_clock_, [] {
                               QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
                             }};
  updater_ = std::make_unique<update::Updater>(update::updater_settings(platform_.environment.get()), std::move(parts));
  updater_->start_loop();
}

void Host::show_main_window() {
  if (!main_) return;
  main_->show();
  main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
  main_->raise();
  main_->activateWindow();
}

void Host::toggle_quick_pick() {
  if (!pick_) return;
  pick_->end_unseen();
  if (pick_->isVisible()) {
    pick_->hide();
    return;
  }
  // The window in front before Quick Pick appears is where a paste goes. The
  // window manager may still name Quick Pick itself just after hiding it with
  // nothing else to focus; that is no place to paste, so it counts as none.
  auto in_front = platform_.active_window ? platform_.active_window->active() : std::nullopt;
  if (in_front && *in_front == static_cast<WindowHandle>(pick_->winId())) in_front.reset();
  state_.paste_target.set(in_front);
  pick_->load_page_once();
  pick_->centre_on_screen();
  pick_->show();
  pick_->raise();
  pick_->activateWindow();
  events_->send(kEventPickOpen, nullptr, std::string(kPickLabel));
}

void Host::hide_pick() {
  if (pick_) pick_->hide();
}

void Host::install_commands() {
  Dispatcher& d = *dispatcher_;
  d.set_handler(command::hide_pick, [this](const CommandCall&) {
    hide_pick();
    return CommandResult::ok();
  });
  d.set_handler(command::open_main, [this](const CommandCall&) {
    show_main_window();
    return CommandResult::ok();
  });
  d.set_handler(command::pick_paste, pick_paste_handler(*this, platform_, state_));
  d.set_handler(command::clipboard_write, clipboard_write_handler(platform_, state_));
  d.set_handler(command::desktop_report, desktop_report_handler(platform_, state_));
  d.set_handler(command::clipboard_read, [this](const CommandCall&) {
    return read_clipboard(platform_.clipboard.get(), platform_.image_codec.get());
  });
  // Pasting needs no permission on a desktop.
  d.set_handler(command::ask_paste_permission, [](const CommandCall&) { return CommandResult::ok(); });
  // Installs in the background; the answer is null whether or not anything
  // was pending, and the program ends once the new version is on its way.
  d.set_handler(command::restart_to_update, [this](const CommandCall&) {
    if (updater_) updater_->restart_to_update();
    return CommandResult::ok();
  });
  d.set_handler(command::open_url, [this](const CommandCall& call) {
    static const UrlPolicy policy = UrlPolicy::from_build();
    return open_url(policy, *platform_.url_opener, call.args["url"].get<std::string>());
  });
  d.set_handler(command::show_download, [this](const CommandCall& call) {
    const std::string name = call.args["name"].get<std::string>();
    for (auto it = saved_downloads_.rbegin(); it != saved_downloads_.rend(); ++it) {
      if (it->filename() != name) continue;
      if (!platform_.url_opener) break;
      const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(it->parent_path().string()));
      if (auto failure = platform_.url_opener->open(folder.toString().toStdString())) return CommandResult::error(*failure);
      return CommandResult::ok();
    }
    return CommandResult::error("Lirra can't find that file any more");
  });
  d.set_handler(command::create_desktop_shortcut, [this](const CommandCall&) {
    const QString program = QCoreApplication::applicationFilePath();
    return create_desktop_shortcut(platform_.desktop_keybindings.get(), state_.prefs.get().hotkey,
                                   program.isEmpty() ? std::nullopt : std::optional(program.toStdString()));
  });
  install_prefs_commands(d, prefs_services());
  install_sync_server_commands(d, state_, platform_.folders.get(), [this](std::optional<std::string> origin) {
    if (scheme_ && bytes_) scheme_->set_policy(PagePolicy::for_build(bytes_->port(), origin));
  });
  install_files_store();
  install_identity_commands(d, platform_.credentials.get(), *events_);
  menu_ = new HostMenu(platform_.tray_host.get(), platform_.login_item.get(), *events_, d, this);
  notes_ = new DesktopNotes(
      platform_.notifications.get(), *events_, d,
      [this] { return main_ && main_->on_screen() && !main_->isMinimized(); }, [this] { show_main_window(); }, this);
  if (qEnvironmentVariableIsSet("LIRRA_TEST_COMMANDS")) install_test_commands();
}

// The received-files store is made before any page can call it: it loads
// files.json and clears out day-old part files first.
void Host::install_files_store() {
  FilesServices services;
  services.folders = platform_.folders.get();
  services.picker = platform_.folder_picker.get();
  services.file_manager = platform_.file_manager.get();
  services.disk = platform_.disk.get();
  services.events = events_;
  // Asked from a worker (files_batch); the window moves on the UI thread.
  services.show_main = [this] { QMetaObject::invokeMethod(this, [this] { show_main_window(); }, Qt::QueuedConnection); };
  files_ = std::make_unique<FileStore>(std::move(services));
  install_files_commands(*dispatcher_, *files_);
}

// Test hooks: with LIRRA_TEST_COMMANDS set, files_append keeps the bytes it
// gets and files_read answers them back (the bridge's byte road), and two
// handlers throw, one on the UI thread and one on a worker (the error boundary).
void Host::install_test_commands() {
  auto kept = std::make_shared<Bytes>();
  dispatcher_->set_handler(command::files_append, [kept](const CommandCall& call) {
    *kept = call.body;
    return CommandResult::ok();
  });
  dispatcher_->set_handler(command::files_read, [kept](const CommandCall&) { return CommandResult::bytes(*kept); });
  dispatcher_->set_handler(command::files_close, [](const CommandCall&) -> CommandResult {
    throw std::runtime_error("thrown on the UI thread");
  });
  dispatcher_->set_handler(command::files_batch, [](const CommandCall&) -> CommandResult {
    throw std::logic_error("thrown on a worker");
  });
}

// Test hook: with LIRRA_TEST_PROBE naming a file, the program keeps a JSON
// picture there of what end-to-end tests cannot see from outside (the paste
// target, the tray menu as the real menu holds it).
void Host::start_test_probe() {
  if (!platform_.environment) return;
  auto path = platform_.environment->variable("LIRRA_TEST_PROBE");
  if (!path || path->empty()) return;
  probe_ = new TestProbe(QString::fromStdString(*path), this, [this] {
    Json picture = Json::object();
    const auto target = state_.paste_target.get();
    picture["pasteTarget"] = target ? Json(*target) : Json(nullptr);
    picture["pickVisible"] = pick_ && pick_->on_screen();
    picture["pickWindow"] = pick_ ? Json(static_cast<std::uint64_t>(pick_->winId())) : Json(nullptr);
    picture["mainVisible"] = main_ && main_->on_screen();
    picture["trayMenuOpen"] = tray_ && tray_->menu_open();
    picture["trayMenu"] = tray_ ? tray_->describe() : Json::array();
    picture["trayPaused"] = tray_ && tray_->shows_paused();
    picture["trayShown"] = menu_->tray_shown();
    return picture;
  });
  if (tray_) tray_->on_menu_changed = [this] { probe_->write(); };
  menu_->on_tray_change = [this] { probe_->write(); };
}

}  // namespace lirra
