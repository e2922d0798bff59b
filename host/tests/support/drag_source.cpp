// Drags files onto another window the way a file manager does: a real XDND
// drag of text/uri-list, carried by the X pointer that XTest moves.
//   lirra_drag_source <target window id> <path>...
// Prints the drop action the target answered ("copy", "move", "link",
// "none") and exits 0 when the drop was accepted.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// Last: Xlib's macros (None, Status, Bool) would break the toolkit's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

struct Point {
  int x, y;
};

class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {}
  ~Pointer() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  void move(Point p) {
    XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
    XFlush(display_);
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down, CurrentTime);
    XFlush(display_);
  }
  // The centre of a window in root coordinates.
  bool centre_of(unsigned long window, Point& centre) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth)) return false;
    if (!XTranslateCoordinates(display_, window, root, static_cast<int>(width / 2), static_cast<int>(height / 2),
                               &centre.x, &centre.y, &child))
      return false;
    return true;
  }

 private:
  Display* display_;
};

class Source : public QWidget {
 public:
  Source(Pointer& pointer, Point target, QList<QUrl> urls) : pointer_(pointer), target_(target), urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("lirra drag source"));
    resize(160, 160);
  }

  // Presses the button over this window; the press starts the drag.
  void grab_with_pointer() {
    const QPoint centre = mapToGlobal(rect().center());
    start_ = {centre.x(), centre.y()};
    pointer_.move(start_);
    QTimer::singleShot(200, this, [this] { pointer_.button(true); });
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (dragging_) return;
    dragging_ = true;
    QTimer::singleShot(0, this, [this] { drag(); });
  }

 private:
  void drag() {
    auto* data = new QMimeData;
    data->setUrls(urls_);
    // On the heap and kept: the target fetches the file list from it after
    // the drag has ended.
    auto& drag = *new QDrag(this);
    drag.setMimeData(data);
    // The pointer travels while the drag's own event loop runs.
    auto* walk = new QTimer(this);
    int step = 0;
    constexpr int kSteps = 20, kDwell = 15;
    connect(walk, &QTimer::timeout, this, [this, &step, walk] {
      ++step;
      if (step <= kSteps) {
        pointer_.move({start_.x + (target_.x - start_.x) * step / kSteps, start_.y + (target_.y - start_.y) * step / kSteps});
      } else if (step <= kSteps + kDwell) {
        pointer_.move({target_.x + (step % 2), target_.y});  // keep the target answering positions
      } else {
        walk->stop();
        pointer_.button(false);
      }
    });
    walk->start(40);
    const Qt::DropAction action = drag.exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    walk->stop();
    const char* name = action == Qt::CopyAction ? "copy"
                       : action == Qt::MoveAction ? "move"
                       : action == Qt::LinkAction ? "link"
                                                  : "none";
    std::printf("%s\n", name);
    std::fflush(stdout);
    // The drag ends as the drop is sent; the target asks for the file list
    // only then, so the source stays a while to hand it over.
    const int code = action == Qt::IgnoreAction ? 1 : 0;
    QTimer::singleShot(3000, qApp, [code] { QCoreApplication::exit(code); });
  }

  Pointer& pointer_;
  Point target_;
  Point start_{0, 0};
  QList<QUrl> urls_;
  bool dragging_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: lirra_drag_source <target window id> <path>...\n");
    return 2;
  }
  Pointer pointer;
  Point target{0, 0};
  if (!pointer.ok() || !pointer.centre_of(std::strtoul(argv[1], nullptr, 0), target)) {
    std::fprintf(stderr, "no such window: %s\n", argv[1]);
    return 2;
  }
  QList<QUrl> urls;
  for (int i = 2; i < argc; ++i) urls << QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
  Source source(pointer, target, urls);
  source.move(20, 20);
  source.show();
  QTimer::singleShot(500, &source, [&source] { source.grab_with_pointer(); });
  QTimer::singleShot(30000, &app, [] {
    std::fprintf(stderr, "the drag did not finish\n");
    QCoreApplication::exit(3);
  });
  return app.exec();
}
