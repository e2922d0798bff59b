#pragma once
// Reads the CLIPBOARD selection on an X connection of its own, from any
// thread but the toolkit's. The toolkit's clipboard reads on the GUI thread
// and holds it for the whole transfer: a large picture copied in another
// application would freeze every window of the program while it arrives.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lirra::platform::x11 {

class SelectionReader {
 public:
  // `display_name` as the toolkit opened it; the connection opens on first use.
  explicit SelectionReader(std::string display_name);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // The formats on offer, named as the toolkit names them: the owner's
  // targets, with "text/plain" for the X text targets. Nothing when the
  // selection has no owner or the owner does not answer.
  std::optional<std::vector<std::string>> formats();
  // One target's bytes, however large (incremental transfers included).
  std::optional<std::vector<std::uint8_t>> read(const std::string& format);
  // The text as UTF-8: UTF8_STRING, the UTF-8 text type, else Latin-1 STRING.
  std::optional<std::string> read_text();

  // Reads under way and later ones give up at once (the program is ending).
  void cancel();

 private:
  bool open();
  std::optional<std::vector<std::string>> target_names();
  std::optional<std::vector<std::uint8_t>> convert(unsigned long target, unsigned long* type_out);
  bool wait_for(int event_type, std::chrono::steady_clock::time_point deadline, void* event_out);
  unsigned long atom(const char* name);

  std::mutex mutex_;
  std::string display_name_;
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  bool failed_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace lirra::platform::x11
