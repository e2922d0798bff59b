/* The window the Quick Pick benchmark pastes into: it behaves like a text
 * field as far as pasting goes. On Ctrl+V it asks the CLIPBOARD owner for
 * UTF-8 text and, once it arrives, prints the wall clock in milliseconds and
 * the text (line breaks shown as \n) on one line.
 *
 *   paste_target <title>     prints its window id first, runs until killed
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display || argc != 2) {
    fprintf(stderr, "usage: paste_target <title> (with a display)\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  Window w = XCreateSimpleWindow(display, root, 60, 60, 420, 160, 0, 0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, w, argv[1]);
  /* A managed window that takes the focus, so the window manager makes it
     the active window as it would a text editor. */
  XWMHints hints = {.flags = InputHint, .input = True};
  XSetWMHints(display, w, &hints);
  XSelectInput(display, w, KeyPressMask | PropertyChangeMask);
  XMapWindow(display, w);
  XSync(display, False);
  printf("%lu\n", (unsigned long)w);
  fflush(stdout);

  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom into = XInternAtom(display, "PASTE_TARGET", False);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress) {
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      if ((sym == XK_v || sym == XK_V) && (event.xkey.state & ControlMask))
        XConvertSelection(display, clipboard, utf8, into, w, event.xkey.time);
    } else if (event.type == SelectionNotify) {
      if (event.xselection.property == None) {
        printf("%.3f \n", now_ms());
        fflush(stdout);
        continue;
      }
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char *data = NULL;
      XGetWindowProperty(display, w, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
      double at = now_ms();
      printf("%.3f ", at);
      for (unsigned long i = 0; data && i < count; ++i) {
        if (data[i] == '\n') fputs("\\n", stdout);
        else putchar(data[i]);
      }
      putchar('\n');
      fflush(stdout);
      if (data) XFree(data);
    }
  }
}
