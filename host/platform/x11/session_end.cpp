// SIGTERM, SIGINT and SIGHUP become a call on the UI thread. A signal handler
// may do almost nothing, so it only writes one byte to a pipe (the self-pipe
// trick); the event loop watches the pipe's other end and runs the quit there.
#include "platform/session_end.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace lirra::platform {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

sigset_t signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kSignals) sigaddset(&set, signo);
  return set;
}

// Written from the signal handler; -1 while nobody listens.
std::atomic<int> g_write_end{-1};

extern "C" void on_signal(int signo) {
  const int saved = errno;
  const int fd = g_write_end.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

class PosixSessionEnd final : public SessionEnd {
 public:
  PosixSessionEnd(int read_end, int write_end, std::function<void()> on_end)
      : read_end_(read_end), write_end_(write_end), notifier_(read_end, QSocketNotifier::Read), on_end_(std::move(on_end)) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
    g_write_end.store(write_end_);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : kSignals) sigaction(signo, &action, nullptr);
    // Held requests arrive now, at the handler just installed.
    sigset_t held = signal_set();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
  }

  ~PosixSessionEnd() override {
    for (int signo : kSignals) std::signal(signo, SIG_DFL);
    g_write_end.store(-1);
    ::close(read_end_);
    ::close(write_end_);
  }

 private:
  void drain() {
    unsigned char bytes[64];
    bool any = false;
    while (::read(read_end_, bytes, sizeof bytes) > 0) any = true;
    if (any && on_end_) on_end_();
  }

  int read_end_;
  int write_end_;
  QSocketNotifier notifier_;
  std::function<void()> on_end_;
};

}  // namespace

void hold_session_end() {
  sigset_t held = signal_set();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

std::unique_ptr<SessionEnd> watch_session_end(std::function<void()> on_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Nobody can listen: requests end the program the system's way.
    sigset_t held = signal_set();
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    return nullptr;
  }
  return std::make_unique<PosixSessionEnd>(fds[0], fds[1], std::move(on_end));
}

}  // namespace lirra::platform
