#pragma once
#include <QWidget>
#include <functional>

#include "core/window_table.h"

class QWebEngineProfile;
class QWebEngineView;
class QWebChannel;
class QTimer;

namespace lirra {

class PageBridge;

// One of the program's two windows: a web view on the shared profile showing
// the embedded page, with the bridge injected for its label.
class WebWindow : public QWidget {
  Q_OBJECT
 public:
  WebWindow(const WindowInfo& info, QWebEngineProfile* profile, PageBridge* bridge, const QString& bridge_script);

  const WindowInfo& info() const { return info_; }
  QWebEngineView* view() const { return view_; }
  void load_page();
  // Loads the page unless it was asked for already.
  void load_page_once();
  void centre_on_screen();
  // Shows the window once where nobody sees it and hides it again after
  // `hold_ms`. The engine builds a window's drawing surfaces the first time
  // it is shown (a second or more on a machine without a graphics card);
  // done early, the first real showing is as quick as the later ones.
  void prepare_unseen(int hold_ms);
  // Ends an unseen showing at once, so that a real one can follow.
  void end_unseen();
  // After each real showing the page stays awake for `for_ms` once the
  // window hides: it still hears that it was hidden, then is told it is
  // visible again. The engine stops a hidden page's drawing, and waking it
  // when the window shows costs 50 to 100 ms on a busy machine before its
  // first frame, which is felt when the user picks several things in a row.
  // It is not kept awake for good: while its window is hidden the engine's
  // compositor ticks sixty times a second for it.
  void keep_page_awake_after_hiding(int for_ms);
  // Shown on the screen, not merely being prepared.
  bool on_screen() const { return isVisible() && !unseen_; }

  // Hooks installed by the set-up step.
  std::function<void()> on_close_request;   // set: the close is refused and this runs
  std::function<void()> on_focus_lost;
  std::function<void()> on_shown;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  WindowInfo info_;
  QWebEngineView* view_;
  QWebChannel* channel_;
  bool page_requested_ = false;
  bool unseen_ = false;
  QTimer* sleep_timer_ = nullptr;  // set: the page is kept awake after hiding until it fires
  void end_unseen_when_calm();
};

}  // namespace lirra
