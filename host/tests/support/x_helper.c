/* A small X client for the end-to-end tests and the shortcut benchmark.
 *
 *   lirra_x_helper grab <key> <mods>   grab a key on the root window like a
 *                                      rival program would; prints "grabbed"
 *                                      or "refused", then "press" per press,
 *                                      until its standard input closes
 *   lirra_x_helper window <title>      map a plain window with that title and
 *                                      print its id, until standard input closes
 *   lirra_x_helper keys                read lines such as "ctrl+shift+v" and
 *                                      type each through XTest; once the
 *                                      server has taken it, print the wall
 *                                      clock in milliseconds of the moment
 *                                      before the first key went down
 * <mods> is "none" or names joined by "+": ctrl, shift, alt, super.
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int refused = 0;

static int note_error(Display *display, XErrorEvent *error) {
  (void)display;
  if (error->error_code == BadAccess) refused = 1;
  return 0;
}

static unsigned int parse_mods(const char *text) {
  unsigned int mods = 0;
  if (strcmp(text, "none") == 0) return 0;
  char *copy = strdup(text);
  for (char *part = strtok(copy, "+"); part; part = strtok(NULL, "+")) {
    if (strcmp(part, "ctrl") == 0) mods |= ControlMask;
    else if (strcmp(part, "shift") == 0) mods |= ShiftMask;
    else if (strcmp(part, "alt") == 0) mods |= Mod1Mask;
    else if (strcmp(part, "super") == 0) mods |= Mod4Mask;
    else {
      fprintf(stderr, "unknown modifier %s\n", part);
      exit(2);
    }
  }
  free(copy);
  return mods;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/* Waits for X events and standard input; returns when standard input ends. */
static void serve(Display *display, int report_presses) {
  struct pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (report_presses && event.type == KeyPress) {
        printf("press\n");
        fflush(stdout);
      }
    }
    if (poll(fds, 2, -1) < 0) return;
    if (fds[0].revents) {
      char buffer[256];
      if (read(0, buffer, sizeof buffer) <= 0) return;
    }
  }
}

static int grab(Display *display, const char *key, const char *mods_text) {
  KeySym sym = XStringToKeysym(key);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (!code) {
    fprintf(stderr, "no key %s\n", key);
    return 2;
  }
  unsigned int mods = parse_mods(mods_text);
  Window root = DefaultRootWindow(display);
  XSetErrorHandler(note_error);
  const unsigned int variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int i = 0; i < 4; ++i) XGrabKey(display, code, mods | variants[i], root, True, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  printf(refused ? "refused\n" : "grabbed\n");
  fflush(stdout);
  serve(display, 1);
  return 0;
}

static int window(Display *display, const char *title) {
  Window root = DefaultRootWindow(display);
  Window w = XCreateSimpleWindow(display, root, 40, 40, 320, 200, 0, 0, WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, w, title);
  XClassHint hint = {(char *)"lirra-x-helper", (char *)"LirraXHelper"};
  XSetClassHint(display, w, &hint);
  XSelectInput(display, w, KeyPressMask | FocusChangeMask);
  XMapWindow(display, w);
  XSync(display, False);
  printf("%lu\n", (unsigned long)w);
  fflush(stdout);
  serve(display, 0);
  return 0;
}

static KeySym key_named(const char *name) {
  if (strcmp(name, "ctrl") == 0) return XK_Control_L;
  if (strcmp(name, "shift") == 0) return XK_Shift_L;
  if (strcmp(name, "alt") == 0) return XK_Alt_L;
  if (strcmp(name, "super") == 0) return XK_Super_L;
  return XStringToKeysym(name);
}

static int keys(Display *display) {
  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\r\n")] = 0;
    if (!*line) continue;
    KeyCode codes[8];
    int count = 0;
    for (char *part = strtok(line, "+"); part && count < 8; part = strtok(NULL, "+")) {
      KeySym sym = key_named(part);
      KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
      if (!code) {
        fprintf(stderr, "no key %s\n", part);
        return 2;
      }
      codes[count++] = code;
    }
    const double start = now_ms();
    for (int i = 0; i < count; ++i) XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    XSync(display, False);
    printf("%.3f\n", start);
    fflush(stdout);
  }
  return 0;
}

int main(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  if (argc == 4 && strcmp(argv[1], "grab") == 0) return grab(display, argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "window") == 0) return window(display, argv[2]);
  if (argc == 2 && strcmp(argv[1], "keys") == 0) return keys(display);
  fprintf(stderr, "usage: lirra_x_helper grab <key> <mods> | window <title> | keys\n");
  return 2;
}
