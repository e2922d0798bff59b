#pragma once
// A Wayland display connection of the backend's own, with its own event
// thread: the clipboard is watched and served there, never on the GUI thread,
// and a slow or stuck reader elsewhere never holds it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;
struct wl_seat;

namespace lirra::platform::wayland {

class Connection {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY and learns its
  // globals. ok() tells whether that worked.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The interface names of the compositor's globals.
  const std::vector<std::string>& interfaces() const { return interface_names_; }

  // Binds a global by interface name, at most at `version`; null when the
  // compositor has none. Only before start().
  void* bind(const wl_interface* interface, std::uint32_t version);
  wl_seat* seat() const { return seat_; }
  // Waits until the compositor has answered everything sent so far. Only
  // before start().
  bool roundtrip();

  // Starts the event thread. From then on every request is made under
  // lock(), and listeners run on the event thread with it held.
  void start();
  std::mutex& lock() { return mutex_; }
  // Sends what was asked for so far; call with lock() held.
  void flush();
  // From any thread but the event thread, with `held` owning lock(): waits
  // until the compositor has handled everything sent before, so that its
  // answers (a new selection, say) have been seen. False on timeout or end.
  bool sync(std::unique_lock<std::mutex>& held, std::chrono::milliseconds limit);
  // Stops the event thread; later requests do nothing.
  void stop();
  bool stopped() const { return stopping_.load(); }

 private:
  void run();
  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);

  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::vector<Global> globals_;
  std::vector<std::string> interface_names_;
  std::mutex mutex_;
  std::condition_variable synced_;
  std::thread thread_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
};

}  // namespace lirra::platform::wayland
