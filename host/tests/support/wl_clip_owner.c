/* Owns the Wayland clipboard with several formats at once, through wlr data
 * control (no window, no focus needed), as a password manager that marks its
 * copy does: for the Wayland end-to-end tests.
 *   lirra_wl_clip_owner TYPE DATA [TYPE DATA]...
 * Prints "owned" once the compositor has made it the selection and serves the
 * data until another program takes the clipboard. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

static struct wl_seat *seat;
static struct zwlr_data_control_manager_v1 *manager;
static int pairs;
static char **args;
static int done;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, "wl_seat") == 0) seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  if (strcmp(interface, "zwlr_data_control_manager_v1") == 0)
    manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
}
static void global_remove(void *data, struct wl_registry *registry, uint32_t name) { (void)data, (void)registry, (void)name; }
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void send(void *data, struct zwlr_data_control_source_v1 *source, const char *type, int32_t fd) {
  (void)data, (void)source;
  for (int i = 0; i < pairs; ++i)
    if (strcmp(args[2 * i], type) == 0) {
      const char *text = args[2 * i + 1];
      size_t left = strlen(text);
      while (left > 0) {
        ssize_t wrote = write(fd, text, left);
        if (wrote <= 0) break;
        text += wrote, left -= (size_t)wrote;
      }
    }
  close(fd);
}
static void cancelled(void *data, struct zwlr_data_control_source_v1 *source) {
  (void)data;
  zwlr_data_control_source_v1_destroy(source);
  done = 1;
}
static const struct zwlr_data_control_source_v1_listener source_listener = {send, cancelled};

int main(int argc, char **argv) {
  if (argc < 3 || (argc - 1) % 2 != 0) {
    fprintf(stderr, "usage: %s TYPE DATA [TYPE DATA]...\n", argv[0]);
    return 2;
  }
  pairs = (argc - 1) / 2;
  args = argv + 1;
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!seat || !manager) {
    fprintf(stderr, "no data control here\n");
    return 1;
  }
  struct zwlr_data_control_device_v1 *device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  struct zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(manager);
  zwlr_data_control_source_v1_add_listener(source, &source_listener, NULL);
  for (int i = 0; i < pairs; ++i) zwlr_data_control_source_v1_offer(source, args[2 * i]);
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  printf("owned\n");
  fflush(stdout);
  while (!done && wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
