#pragma once
#include <functional>
#include <memory>

namespace lirra::platform {

// The operating system asking the program to end: the session logging out
// (SIGTERM on Linux, WM_ENDSESSION on Windows), Ctrl+C in a terminal, the
// terminal closing. The program then quits the way "Quit Lirra" does, so the
// web engine writes its storage out and the single-instance socket is freed.
class SessionEnd {
 public:
  virtual ~SessionEnd() = default;
};

// Starts listening; `on_end` runs on the UI thread, once per request. The
// listening lasts as long as the returned object. Requests held since
// hold_session_end() are served from now on.
std::unique_ptr<SessionEnd> watch_session_end(std::function<void()> on_end);

// Called first thing: a request that comes before the watch can start (the
// first moments of start-up) waits for it instead of ending the program on
// the spot.
void hold_session_end();

}  // namespace lirra::platform
