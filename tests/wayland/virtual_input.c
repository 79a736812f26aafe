/* SPDX-FileCopyrightText: the linedraw developers
 * SPDX-License-Identifier: MIT
 *
 * The Wayland suite's mouse and keyboard: a virtual pointer and a virtual
 * keyboard on the compositor's seat, driven by lines on standard input.
 * A headless compositor has no input device of its own, so its seat offers
 * a program neither a pointer nor a keyboard until this client adds them.
 *
 *   move X Y W H      the pointer to (X, Y) of a W x H layout (logical pixels)
 *   down | up         the left mouse button pressed or released
 *   keydown NAME      the key whose unshifted symbol is NAME (an xkb keysym
 *   keyup NAME        name: space, Return, KP_Enter, Escape, Alt_L, ...)
 *   sync              nothing; answered like the others
 *
 * Each line is answered "ok" once the compositor has handled it (a round
 * trip after it), or "error: ..." on a line it cannot do. Modifier keys
 * change the modifiers the keyboard reports, since a virtual keyboard's
 * modifiers are its client's to say. One keyboard and one keymap for the
 * whole run: a new keyboard would send the program a new keymap, and a key
 * sent before that arrived would be read with the old one.
 */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;
static struct zwp_virtual_keyboard_manager_v1* keyboard_manager;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  (void)version;
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static struct xkb_keymap* keymap;
static struct xkb_state* state;

/* The keycode (evdev's, as the protocol has it) whose first level in the
 * first layout is `name`'s keysym; -1 when none is. */
static int keycode_of(const char* name) {
  xkb_keysym_t wanted = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
  if (wanted == XKB_KEY_NoSymbol) return -1;
  for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); k++) {
    const xkb_keysym_t* syms;
    if (xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms) == 1 && syms[0] == wanted) return (int)k - 8;
  }
  return -1;
}

/* The keymap the keyboard sends: xkbcommon's default (evdev rules, "us"). */
static int upload_keymap(struct zwp_virtual_keyboard_v1* keyboard) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return 0;
  keymap = xkb_keymap_new_from_names(context, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return 0;
  state = xkb_state_new(keymap);
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("virtual-input-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) return 0;
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  return 1;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "virtual_input: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!seat || !pointer_manager || !keyboard_manager) {
    fprintf(stderr, "virtual_input: the compositor offers no %s\n",
            !seat              ? "seat"
            : !pointer_manager ? "virtual pointer"
                               : "virtual keyboard");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
  struct zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
  if (!upload_keymap(keyboard)) {
    fprintf(stderr, "virtual_input: cannot make the keymap\n");
    return 1;
  }
  if (wl_display_roundtrip(display) < 0) {
    fprintf(stderr, "virtual_input: the compositor refused the devices\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  char line[256];
  while (fgets(line, sizeof line, stdin)) {
    char word[32] = "", name[64] = "";
    unsigned x, y, w, h;
    const char* error = NULL;
    if (sscanf(line, "%31s", word) != 1) continue;
    if (strcmp(word, "move") == 0) {
      if (sscanf(line, "%*s %u %u %u %u", &x, &y, &w, &h) == 4 && x < w && y < h) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, w, h);
        zwlr_virtual_pointer_v1_frame(pointer);
      } else {
        error = "move X Y W H, with X < W and Y < H";
      }
    } else if (strcmp(word, "down") == 0 || strcmp(word, "up") == 0) {
      zwlr_virtual_pointer_v1_button(
          pointer, now_ms(), BTN_LEFT,
          word[0] == 'd' ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strcmp(word, "keydown") == 0 || strcmp(word, "keyup") == 0) {
      int key = sscanf(line, "%*s %63s", name) == 1 ? keycode_of(name) : -1;
      if (key < 0) {
        error = "no such key in the keymap";
      } else {
        int down = strcmp(word, "keydown") == 0;
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), (uint32_t)key,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        xkb_state_update_key(state, (xkb_keycode_t)key + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
      }
    } else if (strcmp(word, "sync") != 0) {
      error = "unknown command";
    }
    if (wl_display_roundtrip(display) < 0) {
      fprintf(stderr, "virtual_input: lost the compositor\n");
      return 1;
    }
    if (error) printf("error: %s\n", error);
    else printf("ok\n");
    fflush(stdout);
  }
  return 0;
}
