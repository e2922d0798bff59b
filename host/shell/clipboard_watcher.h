#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>

#include "core/events.h"
#include "core/state.h"
#include "platform/clipboard.h"
#include "platform/image_codec.h"

class QThread;

namespace lirra {

// The thread that turns clipboard changes into lirra://clip events for the
// main window: woken by the clipboard's own change notice (or, where the
// system has none, a look at its change number every 400 ms), the
// clipboard's settle pause after a change where the copying application may
// still be placing formats, then the decisions of ClipWatch. The reads happen
// on this thread, never the GUI thread's, so a large copy holds up no window.
// It runs until the program ends.
class ClipboardWatcher {
 public:
  ClipboardWatcher(platform::Clipboard& clipboard, const platform::ImageCodec& codec, const State& state,
                   EventSink& events);
  ~ClipboardWatcher();  // stops the thread and waits for it

  void start();
  void stop();

 private:
  void run();
  // Sleeps; false when the watcher is stopping.
  bool pause(std::chrono::milliseconds duration);
  // Sleeps until the clipboard changes or, without change notices or when
  // asked to look again soon, the 400 ms look is due; false when stopping.
  bool await_change(bool look_again_soon);

  platform::Clipboard& clipboard_;
  const platform::ImageCodec& codec_;
  const State& state_;
  EventSink& events_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool changed_ = false;
  bool notified_ = false;  // the clipboard sends change notices
  std::unique_ptr<QThread> thread_;
};

}  // namespace lirra
