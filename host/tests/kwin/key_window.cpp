// A Wayland-native window for the KWin tests: prints "focused" once it has
// the keyboard, then one line per key press, e.g. "key V control".
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>
#include <cstdio>

class KeyWindow : public QRasterWindow {
 protected:
  void focusInEvent(QFocusEvent*) override { say("focused"); }
  void keyPressEvent(QKeyEvent* event) override {
    QByteArray line = "key " + QKeySequence(event->key()).toString().toUtf8();
    if (event->modifiers() & Qt::ControlModifier) line += " control";
    say(line);
  }

 private:
  static void say(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  KeyWindow window;
  window.resize(400, 300);
  window.show();
  return app.exec();
}
