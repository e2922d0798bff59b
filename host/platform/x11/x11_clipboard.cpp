// Qt before Xlib: Xlib's macros (Bool, Status) break Qt's headers otherwise.
#include "platform/x11/x11_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include "platform/x11/qt_bytes.h"

#include <chrono>
#include <cstring>
#include <future>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lirra::platform::x11 {

namespace {

// Long enough for a slow owner of a large picture (Qt gives up on an owner
// after a few seconds itself); short enough that nothing hangs for good.
constexpr auto kGuiWaitLimit = std::chrono::seconds(30);
// How often a waiting worker looks at the closed flag and the time limit, so a program end is
// noticed within about 20 ms.
constexpr auto kGuiWaitSlice = std::chrono::milliseconds(20);

}  // namespace

QtClipboard::QtClipboard() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // DisplayString names the display Qt opened, so the reader's own connection reaches the same X
  // server; on other displays reader_ stays null and workers fall back to on_gui_thread.
  if (x11 && x11->display()) reader_ = std::make_unique<SelectionReader>(DisplayString(x11->display()));
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    // The counter orders nothing else, so relaxed order is used here as in sequence().
    number_.fetch_add(1, std::memory_order_relaxed);
    if (changed_) changed_();
  });
}

// Qt hears of every new owner of CLIPBOARD through XFixes as it happens.
bool QtClipboard::notify_changes(std::function<void()> changed) {
  // Stored without a lock, so it must be set before change signals can fire on another thread.
  changed_ = std::move(changed);
  return true;
}

QtClipboard::~QtClipboard() { close(); }

void QtClipboard::close() {
  // The flag is set first so that callers waiting in on_gui_thread give up at their next slice;
  // cancel ends the reader's own waits within its slice.
  closed_->store(true);
  if (reader_) reader_->cancel();
}

SelectionReader* QtClipboard::own_reader() const {
  // The GUI thread gets null and reads through Qt; any other thread gets reader_, which is itself
  // null off X11.
  return QThread::currentThread() == thread() ? nullptr : reader_.get();
}

template <class Result, class Work>
std::optional<Result> QtClipboard::on_gui_thread(Work work) {
  if (closed_->load()) return std::nullopt;
  // On the GUI thread the work runs inline: queuing it and waiting here would block the very loop
  // that must run it.
  if (QThread::currentThread() == thread()) return work();
  // The answer travels back through a promise; the waiting side looks at the
  // closed flag now and then, so that it never outlives the program's end.
  auto promise = std::make_shared<std::promise<std::optional<Result>>>();
  auto answer = promise->get_future();
  // The promise is shared, so the queued lambda can still set its value after the waiter has given
  // up and returned.
  QMetaObject::invokeMethod(
      this, [promise, work = std::move(work)]() mutable { promise->set_value(work()); }, Qt::QueuedConnection);
  const auto give_up = std::chrono::steady_clock::now() + kGuiWaitLimit;
  // A copy of the shared flag stays valid for this loop even if the object is destroyed meanwhile.
  auto closed = closed_;
  // For example, a GUI thread that is busy for longer than 30 s makes the caller return nothing,
  // after roughly 1500 slices of 20 ms.
  while (answer.wait_for(kGuiWaitSlice) != std::future_status::ready) {
    if (closed->load() || std::chrono::steady_clock::now() > give_up) return std::nullopt;
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the program ended before the GUI thread got to it
  }
}

std::optional<std::vector<std::string>> QtClipboard::formats() {
  if (auto* reader = own_reader()) return reader->formats();
  return on_gui_thread<std::vector<std::string>>([]() -> std::optional<std::vector<std::string>> {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime) return std::nullopt;
    std::vector<std::string> names;
    for (const QString& format : mime->formats()) names.push_back(format.toStdString());
    return names;
  });
}

std::optional<std::vector<std::uint8_t>> QtClipboard::read(const std::string& format) {
  if (auto* reader = own_reader()) return reader->read(format);
  return on_gui_thread<std::vector<std::uint8_t>>(
      [format = QString::fromStdString(format)]() -> std::optional<std::vector<std::uint8_t>> {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // A format the owner lacks gives nothing rather than an empty byte array.
        if (!mime || !mime->hasFormat(format)) return std::nullopt;
        return to_bytes(mime->data(format));
      });
}

std::optional<std::string> QtClipboard::read_text() {
  if (auto* reader = own_reader()) return reader->read_text();
  return on_gui_thread<std::string>([]() -> std::optional<std::string> {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasText()) return std::nullopt;
    return mime->text().toStdString();
  });
}

bool QtClipboard::write_text(const std::string& text) {
  // Writes always go through the GUI thread, even from workers; value_or(false) turns a timeout or
  // a closed clipboard into failure.
  return on_gui_thread<bool>([text = QString::fromStdString(text)]() -> std::optional<bool> {
           auto* mime = new QMimeData;
           mime->setText(text);
           QClipboard* clipboard = QGuiApplication::clipboard();
           clipboard->setMimeData(mime, QClipboard::Clipboard);  // the clipboard owns it now
           // True when this program now holds the CLIPBOARD selection.
           return clipboard->ownsClipboard();
         })
      .value_or(false);
}

bool QtClipboard::write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  std::optional<QByteArray> picture;
  // The bytes are converted before queuing so that the lambda carries its own copy by value.
  if (png) picture = to_qbytes(*png);
  return on_gui_thread<bool>([url, picture]() -> std::optional<bool> {
           auto* mime = new QMimeData;
           // The file list for file managers and editors that take files,
           // GNOME's form of it, and the picture itself for everything else.
           mime->setUrls({url});
           mime->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
           if (picture) mime->setData(QStringLiteral("image/png"), *picture);
           QClipboard* clipboard = QGuiApplication::clipboard();
           clipboard->setMimeData(mime, QClipboard::Clipboard);
           return clipboard->ownsClipboard();
         })
      .value_or(false);
}

// ---- keystrokes ----------------------------------------------------------------

XTestKeyInjector::XTestKeyInjector() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->display()) display_name_ = DisplayString(x11->display());
}

XTestKeyInjector::~XTestKeyInjector() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool XTestKeyInjector::type_paste_shortcut() {
  std::lock_guard lock(mutex_);
  // Opened lazily under the mutex; if opening fails, display_ stays null and the next call tries
  // again.
  if (!display_) display_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  auto* display = static_cast<Display*>(display_);
  if (!display) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Without XTest no key is sent and the call fails.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return false;
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode v = XKeysymToKeycode(display, XK_v);
  // Keycode 0 means the keysym has no key in the current keymap.
  if (control == 0 || v == 0) return false;
  int sent = 0;
  // Control down, v down, v up, Control up: the Ctrl+V chord; each accepted event counts one.
  sent += XTestFakeKeyEvent(display, control, True, CurrentTime) ? 1 : 0;
  sent += XTestFakeKeyEvent(display, v, True, CurrentTime) ? 1 : 0;
  sent += XTestFakeKeyEvent(display, v, False, CurrentTime) ? 1 : 0;
  sent += XTestFakeKeyEvent(display, control, False, CurrentTime) ? 1 : 0;
  // XSync sends the events and waits for the server, so they have reached it before this returns.
  XSync(display, False);
  // Only when all four events were accepted.
  return sent == 4;
}

}  // namespace lirra::platform::x11
