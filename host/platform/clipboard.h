#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lirra::platform {

// The system clipboard as the watcher and the paste-back use it. Every call
// may come from any thread; a backend whose toolkit insists on one thread
// hands the call over and waits for it.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // A number that changes on every change of the clipboard's content, the
  // program's own writes included (it wraps around after 2^32 changes).
  virtual std::uint32_t sequence() const = 0;

  // How long a change is left to settle before it is read: where an
  // application places its formats one at a time, reading at once could see
  // half of them. Backends whose owners answer for every format at once say 0.
  virtual std::chrono::milliseconds settle_delay() const { return std::chrono::milliseconds{120}; }

  // Calls `changed` (on any thread) right after each change, so that the
  // watcher hears of a copy at once instead of at its next look. Answers
  // false where the system gives no such notice; the watcher then looks every
  // 400 ms. Called once, before the watcher starts.
  virtual bool notify_changes(std::function<void()> changed) {
    (void)changed;
    return false;
  }

  // The names of the formats on offer now ("text/uri-list", "image/png",
  // "x-kde-passwordManagerHint", …); nothing when the clipboard cannot be read.
  virtual std::optional<std::vector<std::string>> formats() = 0;
  // The raw bytes of one format; nothing when it is not there or unreadable.
  virtual std::optional<std::vector<std::uint8_t>> read(const std::string& format) = 0;
  // The clipboard's Unicode text as UTF-8; nothing when it holds no text.
  virtual std::optional<std::string> read_text() = 0;

  // Places the text, replacing everything on the clipboard; the program keeps
  // serving it until another application takes the clipboard.
  virtual bool write_text(const std::string& text) = 0;
  // Places one file as a file list and, when given, the same picture as PNG,
  // all in one change of the clipboard.
  virtual bool write_file(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& png) = 0;

  // Called once before the program ends: calls still waiting in other
  // threads give up, and every later call fails.
  virtual void close() {}
};

}  // namespace lirra::platform
