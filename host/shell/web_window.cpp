#include "shell/web_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "shell/app_page.h"
#include "shell/page_bridge.h"
#include "shell/page_scheme.h"

namespace lirra {

namespace {
constexpr int kPopupRetryMs = 250;
}  // namespace

WebWindow::WebWindow(const WindowInfo& info, QWebEngineProfile* profile, PageBridge* bridge,
                     const QString& bridge_script)
    : info_(info), view_(new QWebEngineView(this)), channel_(new QWebChannel(this)) {
  setObjectName(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())));
  setWindowTitle(QString::fromUtf8(info.title.data(), static_cast<qsizetype>(info.title.size())));
  // A screen reader names the window and the page inside it by the title
  // ("Lirra", "Lirra Quick Pick"), not by the web view's empty default.
  setAccessibleName(windowTitle());
  Qt::WindowFlags flags = Qt::Window;
  if (!info.framed) flags |= Qt::FramelessWindowHint;
  if (info.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  // A Wayland compositor places and focuses a plain top-level window; tool
  // windows there may lose the keyboard to their (absent) parent.
  if (!info.taskbar_button && QGuiApplication::platformName() != QLatin1String("wayland")) flags |= Qt::Tool;
  setWindowFlags(flags);
  if (info.resizable) {
    resize(info.size.width, info.size.height);
    if (info.minimum) setMinimumSize(info.minimum->width, info.minimum->height);
  } else {
    setFixedSize(info.size.width, info.size.height);
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  auto* page = new AppPage(profile, view_);
  channel_->registerObject(QStringLiteral("host"), bridge);
  page->setWebChannel(channel_);
  QWebEngineScript script;
  script.setName(QStringLiteral("lirra-bridge"));
  script.setSourceCode(bridge_script);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  page->scripts().insert(script);
  view_->setPage(page);
  view_->setAccessibleName(windowTitle());
  centre_on_screen();
}

void WebWindow::load_page() {
  page_requested_ = true;
  view_->setUrl(QUrl(QString::fromLatin1(kPageOrigin) + QStringLiteral("/index.html")));
}

void WebWindow::load_page_once() {
  if (!page_requested_) load_page();
}

void WebWindow::centre_on_screen() {
  const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!where) return;
  QRect frame = frameGeometry();
  frame.moveCenter(where->availableGeometry().center());
  move(frame.topLeft());
}

void WebWindow::prepare_unseen(int hold_ms) {
  if (isVisible()) return;
  // Showing or hiding a window takes the keyboard from an open menu (the
  // tray's): wait until it has closed.
  if (QApplication::activePopupWidget()) {
    QTimer::singleShot(kPopupRetryMs, this, [this, hold_ms] { prepare_unseen(hold_ms); });
    return;
  }
  unseen_ = true;
  setAttribute(Qt::WA_DontShowOnScreen, true);
  show();
  QTimer::singleShot(hold_ms, this, [this] { end_unseen_when_calm(); });
}

void WebWindow::end_unseen_when_calm() {
  if (QApplication::activePopupWidget()) {
    QTimer::singleShot(kPopupRetryMs, this, [this] { end_unseen_when_calm(); });
    return;
  }
  end_unseen();
}

void WebWindow::end_unseen() {
  if (!unseen_) return;
  hide();
  setAttribute(Qt::WA_DontShowOnScreen, false);
  unseen_ = false;
}

void WebWindow::keep_page_awake_after_hiding(int for_ms) {
  sleep_timer_ = new QTimer(this);
  sleep_timer_->setSingleShot(true);
  sleep_timer_->setInterval(for_ms);
  connect(sleep_timer_, &QTimer::timeout, this, [this] {
    if (!isVisible()) view_->page()->setVisible(false);
  });
}

void WebWindow::closeEvent(QCloseEvent* event) {
  if (on_close_request) {
    event->ignore();
    on_close_request();
    return;
  }
  QWidget::closeEvent(event);
}

void WebWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && on_screen() && on_focus_lost) on_focus_lost();
}

void WebWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (sleep_timer_) sleep_timer_->stop();
  if (unseen_) return;
  // The window manager reads some hints only once the window is mapped.
  if (on_shown) QTimer::singleShot(0, this, [this] { if (on_shown) on_shown(); });
}

void WebWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Only after a real showing: a page prepared unseen has never been looked at yet.
  if (!sleep_timer_ || unseen_) return;
  // The view hides the page after this window's own event; wake it once that is done.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) return;
    view_->page()->setVisible(true);
    sleep_timer_->start();
  });
}

}  // namespace lirra
