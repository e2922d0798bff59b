/*
 * Owns one Wayland display connection and, once started, a thread that reads and dispatches its
 * events. The constructor connects, records every advertised global through the registry listener
 * and does one roundtrip so that bind() can find them; the seat is bound right after. start()
 * creates a wake pipe and launches run(), which loops through prepare-read, poll, read and
 * dispatch, dispatching under mutex_ and notifying synced_. sync() lets other threads wait for a
 * compositor callback, and stop() writes to the pipe, joins the thread and releases any waiter.
 */
#include "platform/wayland/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace lirra::platform::wayland {

namespace {

// One wait for the compositor's answer. A waiter that gives up leaves it
// behind for the answer to free (both sides run under the connection's lock).
struct SyncWait {
  // Set by the callback once the compositor has answered.
  bool done = false;
  // Set by a waiter that gave up; the callback then deletes the wait itself.
  bool abandoned = false;
};

// Runs on the event thread under the connection's lock, as does the waiter's check, so the plain
// bools need no atomics; the callback object is destroyed in both branches.
const wl_callback_listener kSyncListener = {[](void* data, wl_callback* callback, std::uint32_t) {
  auto* wait = static_cast<SyncWait*>(data);
  wl_callback_destroy(callback);
  if (wait->abandoned) delete wait;
  else wait->done = true;
}};

}  // namespace

Connection::Connection() {
  // A reader that goes away mid-copy must not end the program: writes to its
  // closed pipe fail with EPIPE instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // A null name lets libwayland pick the display from the environment; on failure ok() stays false
  // and the later calls that check display_ return early.
  display_ = wl_display_connect(nullptr);
  if (!display_) return;
  static const wl_registry_listener listener = {&Connection::on_global, &Connection::on_global_remove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &listener, this);
  // The roundtrip makes the compositor announce its globals now, so globals_ is filled before the
  // seat is bound.
  if (wl_display_roundtrip(display_) < 0) {
    wl_display_disconnect(display_);
    display_ = nullptr;
    return;
  }
  // Seat version 1, or null when the compositor offers no seat.
  seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
}

Connection::~Connection() {
  stop();
  if (display_) wl_display_disconnect(display_);
  // Closes both ends of the wake pipe; they are still -1 when start() never made it.
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void Connection::on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
  auto* self = static_cast<Connection*>(data);
  self->globals_.push_back({name, interface, version});
  self->interface_names_.emplace_back(interface);
}

void Connection::on_global_remove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<Connection*>(data);
  // Only globals_ is pruned, so interfaces() keeps listing names whose globals were removed.
  std::erase_if(self->globals_, [name](const Global& global) { return global.name == name; });
}

void* Connection::bind(const wl_interface* interface, std::uint32_t version) {
  if (!display_) return nullptr;
  for (const Global& global : globals_) {
    if (global.interface != interface->name) continue;
    // The first global with a matching name is used, at the lower of the two versions: asking for
    // 7 from a global at 5 binds 5.
    return wl_registry_bind(registry_, global.name, interface, std::min(version, global.version));
  }
  return nullptr;
}

bool Connection::roundtrip() { return display_ && wl_display_roundtrip(display_) >= 0; }

void Connection::start() {
  if (!display_ || thread_.joinable()) return;
  // Without the pipe no thread starts, and sync() then returns false.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  thread_ = std::thread([this] { run(); });
}

void Connection::flush() {
  if (display_ && !stopping_.load()) wl_display_flush(display_);
}

bool Connection::sync(std::unique_lock<std::mutex>& held, std::chrono::milliseconds limit) {
  if (!display_ || stopping_.load() || !thread_.joinable()) return false;
  // Heap-allocated because the callback may fire after this call has timed out and returned;
  // whichever side comes last frees it.
  auto* wait = new SyncWait;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, wait);
  wl_display_flush(display_);
  // wait_for releases held while it blocks, so the event thread can take the lock and dispatch the
  // callback; it wakes on done, on stop, or when limit runs out.
  synced_.wait_for(held, limit, [&] { return wait->done || stopping_.load(); });
  if (wait->done) {
    delete wait;
    return true;
  }
  wait->abandoned = true;
  return false;
}

void Connection::stop() {
  // exchange makes the stop happen only once: only the first caller wakes the thread and joins it.
  if (stopping_.exchange(true)) return;
  if (wake_[1] >= 0) {
    const char byte = 1;
    (void)::write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  // Notifying after the join wakes any sync() still waiting, and the true stopping_ flag ends its
  // wait.
  synced_.notify_all();
}

void Connection::run() {
  const int fd = wl_display_get_fd(display_);
  while (!stopping_.load()) {
    {
      std::lock_guard guard(mutex_);
      while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
      wl_display_flush(display_);
    }
    pollfd watched[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Waits without a time limit for compositor data or for the wake byte from stop().
    const int ready = ::poll(watched, 2, -1);
    // A poll error other than an interrupted call ends the loop, and the read prepared above is
    // cancelled first.
    if (ready < 0 && errno != EINTR) {
      wl_display_cancel_read(display_);
      break;
    }
    // Reads only when the display has data; any other wake-up, such as the stop byte or EINTR,
    // cancels the prepared read instead.
    if (ready > 0 && (watched[0].revents & POLLIN)) {
      if (wl_display_read_events(display_) < 0) break;
    } else {
      wl_display_cancel_read(display_);
    }
    // An error or hangup on the display socket means the compositor is gone.
    if (watched[0].revents & (POLLERR | POLLHUP)) break;
    std::lock_guard guard(mutex_);
    // Listeners run here under the lock; the notify then makes sync() waiters re-check their done
    // flag.
    if (wl_display_dispatch_pending(display_) < 0) break;
    synced_.notify_all();
  }
  // The compositor went away or the program ends: every waiter gives up.
  stopping_.store(true);
  synced_.notify_all();
}

}  // namespace lirra::platform::wayland
