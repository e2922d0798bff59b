#pragma once
// The X11 clipboard (the CLIPBOARD selection) through Qt and the paste
// keystroke through XTest.
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clipboard.h"
#include "platform/key_injector.h"
#include "platform/x11/selection_reader.h"

namespace lirra::platform::x11 {

// Qt's clipboard may only be used on the GUI thread. Reads from other threads
// (the clipboard watcher, commands on workers) go through a connection of
// their own instead, so that a large copy never holds the GUI thread; writes
// are handed to the GUI thread and waited for. The sequence number counts Qt's
// change signal, which fires for every new owner of CLIPBOARD (XFixes) and
// for the program's own writes before they return.
class QtClipboard final : public QObject, public Clipboard {
  Q_OBJECT
 public:
  // Must be made on the GUI thread.
  QtClipboard();
  ~QtClipboard() override;

  std::uint32_t sequence() const override { return number_.load(std::memory_order_relaxed); }
  bool notify_changes(std::function<void()> changed) override;
  // An X11 owner hands over every format when asked, all from one copy: there
  // is no half-placed clipboard to wait for.
  std::chrono::milliseconds settle_delay() const override { return std::chrono::milliseconds{0}; }
  std::optional<std::vector<std::string>> formats() override;
  std::optional<std::vector<std::uint8_t>> read(const std::string& format) override;
  std::optional<std::string> read_text() override;
  bool write_text(const std::string& text) override;
  bool write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) override;
  void close() override;

 private:
  template <class Result, class Work>
  std::optional<Result> on_gui_thread(Work work);
  // The reader for the calling thread: null on the GUI thread, which reads through Qt.
  SelectionReader* own_reader() const;

  std::atomic<std::uint32_t> number_{0};
  std::function<void()> changed_;  // set once, before the watcher starts
  std::unique_ptr<SelectionReader> reader_;  // null where Qt's display is not X11
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

// Keystrokes through the XTest extension on a connection of its own, so that
// a worker thread never shares the toolkit's.
class XTestKeyInjector final : public KeyInjector {
 public:
  // Takes the display name from the toolkit; must be made on the GUI thread.
  XTestKeyInjector();
  ~XTestKeyInjector() override;
  bool type_paste_shortcut() override;

 private:
  std::mutex mutex_;
  std::string display_name_;
  void* display_ = nullptr;  // Display*, opened on first use
};

}  // namespace lirra::platform::x11
