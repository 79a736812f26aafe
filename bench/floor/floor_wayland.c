// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

/* The floor program of the Wayland benchmark: linedraw's window and button
 * written straight against libwayland-client, wl_shm and xdg-shell, with no
 * component layer and no stored description. Same window (title "Form1", a
 * 462 x 395 surface of the button face, the compositor's decorations where
 * it offers them), same button ("Button1" at (176, 326), 110 x 43, the same
 * bevel, its caption in the same face and pixel size through fontconfig and
 * FreeType, the focus mark while the window has the keyboard, the pressed
 * look; clicked by the mouse, Space or Enter), and on a click the same 301
 * Bresenham pixels, each written into a buffer, damaged and committed by
 * itself, as the Wayland back end shows each pixel at once.
 *
 * The compositor may read a buffer it was given until it releases it, so a
 * change is drawn into another, brought up to date first (three buffers).
 *
 * Built by bench/run-wayland-bench.sh with the linux preset's flags. */
#define _GNU_SOURCE
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

enum { CLIENT_W = 462, CLIENT_H = 395, AREA_X = 13, AREA_Y = 16, AREA_W = 437, AREA_H = 291 };
enum { BX = 176, BY = 326, BW = 110, BH = 43 };
enum { MAX_W = 4096, MAX_H = 4096 };

static struct wl_display* display;
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wm_base;
static struct zxdg_decoration_manager_v1* decorations;
static struct wl_surface* surface;
static struct xdg_surface* xdg_surface;
static struct xdg_toplevel* toplevel;
static struct xkb_context* xkb;
static struct xkb_keymap* keymap;
static FT_Face face;
static FT_Int32 load_flags = FT_LOAD_DEFAULT;  // the hinting fontconfig asks for

// Three buffers, as many as a window drawing pixel by pixel needs: the one
// on the screen, the one given to the compositor after it, and one to draw
// into. Each remembers the rectangles changed since it was last drawn into
// (up to DIRTY_MAX, else the whole window), brought up to date from the
// buffer last committed before it is drawn into again.
enum { BUFFERS = 3, DIRTY_MAX = 32 };
struct rect {
  int x, y, w, h;
};
struct buffer {
  struct wl_buffer* wl;
  uint32_t* pixels;
  int busy;
  struct rect dirty[DIRTY_MAX];
  int dirty_count;  // DIRTY_MAX + 1: all of it
};
static struct buffer buffers[BUFFERS];
static struct buffer* front;  // the one last committed
static struct wl_event_queue* release_queue;
static int width = CLIENT_W, height = CLIENT_H, configured, running = 1;
static int active, mouse_held, mouse_inside, space_held, pointer_x, pointer_y;

static void release(void* data, struct wl_buffer* wl) {
  (void)wl;
  ((struct buffer*)data)->busy = 0;
}
static const struct wl_buffer_listener buffer_listener = {release};

// The buffers in one pool as large as the largest window allowed; the
// wl_buffers, of the window's size, are made again when it changes.
static struct wl_shm_pool* pool;
static int buffers_w, buffers_h;
static const size_t SLOT = (size_t)MAX_W * MAX_H * 4;

static void make_pool(void) {
  int fd = memfd_create("floor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)(BUFFERS * SLOT)) < 0) exit(1);
  uint8_t* data = mmap(NULL, BUFFERS * SLOT, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) exit(1);
  pool = wl_shm_create_pool(shm, fd, (int32_t)(BUFFERS * SLOT));
  for (int i = 0; i < BUFFERS; ++i) buffers[i].pixels = (uint32_t*)(data + i * SLOT);
  close(fd);
  // Releases come on a queue of their own: waiting for one handles no input.
  release_queue = wl_display_create_queue(display);
}

static void size_buffers(void) {
  if (buffers_w == width && buffers_h == height) return;
  for (int i = 0; i < BUFFERS; ++i) {
    if (buffers[i].wl) wl_buffer_destroy(buffers[i].wl);
    buffers[i].wl = wl_shm_pool_create_buffer(pool, (int32_t)(i * SLOT), width, height, width * 4,
                                              WL_SHM_FORMAT_XRGB8888);
    wl_proxy_set_queue((struct wl_proxy*)buffers[i].wl, release_queue);
    wl_buffer_add_listener(buffers[i].wl, &buffer_listener, &buffers[i]);
    buffers[i].busy = 0;
    buffers[i].dirty_count = DIRTY_MAX + 1;
  }
  front = NULL;
  buffers_w = width;
  buffers_h = height;
}

static void copy_rect(uint32_t* to, const uint32_t* from, struct rect r) {
  for (int y = r.y; y < r.y + r.h; ++y)
    memcpy(to + (size_t)y * width + r.x, from + (size_t)y * width + r.x, (size_t)r.w * 4);
}

// A buffer to draw the next frame into, holding what is on the screen.
static struct buffer* back(void) {
  for (;;) {
    for (int i = 0; i < BUFFERS; ++i) {
      struct buffer* b = &buffers[i];
      if (b->busy || b == front) continue;
      if (front && b->dirty_count > DIRTY_MAX) memcpy(b->pixels, front->pixels, (size_t)width * height * 4);
      else if (front)
        for (int k = 0; k < b->dirty_count; ++k) copy_rect(b->pixels, front->pixels, b->dirty[k]);
      b->dirty_count = 0;
      return b;
    }
    // All held by the compositor: wait for a release.
    if (wl_display_dispatch_queue(display, release_queue) < 0) exit(1);
  }
}

static void commit(struct buffer* b, struct rect damage) {
  for (int i = 0; i < BUFFERS; ++i) {
    struct buffer* o = &buffers[i];
    if (o == b || o->dirty_count > DIRTY_MAX) continue;
    if (o->dirty_count == DIRTY_MAX) o->dirty_count = DIRTY_MAX + 1;
    else o->dirty[o->dirty_count++] = damage;
  }
  wl_surface_attach(surface, b->wl, 0, 0);
  wl_surface_damage_buffer(surface, damage.x, damage.y, damage.w, damage.h);
  b->busy = 1;
  front = b;
  wl_surface_commit(surface);
  wl_display_flush(display);
}

static void fill(uint32_t* p, int x, int y, int w, int h, uint32_t rgb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (i >= 0 && j >= 0 && i < width && j < height) p[j * width + i] = rgb;
}

static void hline(uint32_t* p, int x0, int x1, int y, uint32_t rgb) { fill(p, x0, y, x1 - x0 + 1, 1, rgb); }
static void vline(uint32_t* p, int x, int y0, int y1, uint32_t rgb) { fill(p, x, y0, 1, y1 - y0 + 1, rgb); }

static void caption(uint32_t* p, int bx, int by, int pressed) {
  static const char text[] = "Button1";
  if (!face) return;
  int advance = 0;
  for (const char* c = text; *c; ++c)
    if (FT_Load_Char(face, (FT_ULong)*c, load_flags) == 0)
      advance += (int)((face->glyph->advance.x + 32) >> 6);
  int ascent = (int)((face->size->metrics.ascender + 63) >> 6),
      descent = (int)(-(face->size->metrics.descender >> 6));
  int x = bx + (BW - advance) / 2 + pressed, y = by + (BH - (ascent + descent)) / 2 + ascent + pressed;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, (FT_ULong)*c, load_flags | FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned q = 0; q < g->bitmap.width; ++q) {
        int px = x + g->bitmap_left + (int)q, py = y - g->bitmap_top + (int)r;
        unsigned a = g->bitmap.buffer[r * (unsigned)g->bitmap.pitch + q];
        if (a == 0 || px < 0 || py < 0 || px >= width || py >= height) continue;
        uint32_t under = p[py * width + px], out = 0;
        for (int s = 0; s < 24; s += 8) out |= (((under >> s & 0xFF) * (255 - a) + 127) / 255) << s;
        p[py * width + px] = out;
      }
    x += (int)((g->advance.x + 32) >> 6);
  }
}

static void paint_button(uint32_t* p) {
  int x = BX, y = BY, w = BW, h = BH, pressed = (mouse_held && mouse_inside) || space_held;
  fill(p, x, y, w, h, 0xF0F0F0);
  if (pressed) {
    hline(p, x, x + w - 1, y, 0x696969), hline(p, x, x + w - 1, y + h - 1, 0x696969);
    vline(p, x, y, y + h - 1, 0x696969), vline(p, x + w - 1, y, y + h - 1, 0x696969);
    hline(p, x + 1, x + w - 2, y + 1, 0xA0A0A0), hline(p, x + 1, x + w - 2, y + h - 2, 0xA0A0A0);
    vline(p, x + 1, y + 1, y + h - 2, 0xA0A0A0), vline(p, x + w - 2, y + 1, y + h - 2, 0xA0A0A0);
  } else {
    hline(p, x, x + w - 2, y, 0xFFFFFF), vline(p, x, y, y + h - 2, 0xFFFFFF);
    hline(p, x, x + w - 1, y + h - 1, 0x696969), vline(p, x + w - 1, y, y + h - 1, 0x696969);
    hline(p, x + 1, x + w - 3, y + 1, 0xE3E3E3), vline(p, x + 1, y + 1, y + h - 3, 0xE3E3E3);
    hline(p, x + 1, x + w - 2, y + h - 2, 0xA0A0A0), vline(p, x + w - 2, y + 1, y + h - 2, 0xA0A0A0);
  }
  caption(p, x, y, pressed);
  if (active) {  // a dotted rectangle three pixels inside, every other pixel of a checkerboard
    for (int i = 3; i <= w - 4; ++i) {
      if ((i - 3) % 2 == 0) fill(p, x + i, y + 3, 1, 1, 0);
      if ((i - 3 + h - 7) % 2 == 0) fill(p, x + i, y + h - 4, 1, 1, 0);
    }
    for (int j = 3; j <= h - 4; ++j) {
      if ((j - 3) % 2 == 0) fill(p, x + 3, y + j, 1, 1, 0);
      if ((j - 3 + w - 7) % 2 == 0) fill(p, x + w - 4, y + j, 1, 1, 0);
    }
  }
}

static void repaint(void) {
  if (!configured) return;
  struct buffer* b = back();
  fill(b->pixels, 0, 0, width, height, 0xF0F0F0);
  paint_button(b->pixels);
  commit(b, (struct rect){0, 0, width, height});
}

static void repaint_button(void) {
  if (!configured || !front) return;
  struct buffer* b = back();
  paint_button(b->pixels);
  commit(b, (struct rect){BX, BY, BW, BH});
}

// The line, each pixel written into a buffer, damaged and committed by
// itself, as the program shows each pixel at once.
static void click(void) {
  if (!configured || !front) return;
  int x0 = 0, y0 = 0, x1 = 300, y1 = 200;
  int dx = abs(x1 - x0), dy = abs(y1 - y0), sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0, e = 2 * dy - dx;
  for (int i = 0; i <= dx; ++i) {
    if (x < AREA_W && y < AREA_H && AREA_X + x < width && AREA_Y + y < height) {
      struct buffer* b = back();
      b->pixels[(AREA_Y + y) * width + AREA_X + x] = 0;
      commit(b, (struct rect){AREA_X + x, AREA_Y + y, 1, 1});
    }
    if (e > 0) {
      e += 2 * (dy - dx);
      y += sy;
    } else {
      e += 2 * dy;
    }
    x += sx;
  }
}

// -- the shell ---------------------------------------------------------------

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(base, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* s, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(s, serial);
  configured = 1;
  size_buffers();
  repaint();
}
static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
  (void)data, (void)t, (void)states;
  width = w > 0 ? (w < MAX_W ? w : MAX_W) : CLIENT_W;
  height = h > 0 ? (h < MAX_H ? h : MAX_H) : CLIENT_H;
}
static void toplevel_close(void* data, struct xdg_toplevel* t) {
  (void)data, (void)t;
  running = 0;
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close};

// -- input -------------------------------------------------------------------

static void keymap_event(void* data, struct wl_keyboard* k, uint32_t format, int32_t fd, uint32_t size) {
  (void)data, (void)k;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    char* text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      if (keymap) xkb_keymap_unref(keymap);
      keymap = xkb_keymap_new_from_string(xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
    }
  }
  close(fd);
}
static void key_enter(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s,
                      struct wl_array* keys) {
  (void)data, (void)k, (void)serial, (void)s, (void)keys;
  active = 1;
  repaint_button();
}
static void key_leave(void* data, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)k, (void)serial, (void)s;
  active = 0;
  space_held = 0;
  repaint_button();
}
static void key(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t code,
                uint32_t state) {
  (void)data, (void)k, (void)serial, (void)time;
  if (!keymap) return;
  const xkb_keysym_t* syms;
  if (xkb_keymap_key_get_syms_by_level(keymap, code + 8, 0, 0, &syms) != 1) return;
  if (syms[0] == XKB_KEY_space) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
      space_held = 1;
      repaint_button();
    } else if (space_held) {
      space_held = 0;
      repaint_button();
      click();
    }
  } else if ((syms[0] == XKB_KEY_Return || syms[0] == XKB_KEY_KP_Enter) &&
             state == WL_KEYBOARD_KEY_STATE_PRESSED) {
    click();
  }
}
static void modifiers(void* data, struct wl_keyboard* k, uint32_t serial, uint32_t d, uint32_t l, uint32_t lk,
                      uint32_t g) {
  (void)data, (void)k, (void)serial, (void)d, (void)l, (void)lk, (void)g;
}
static void repeat_info(void* data, struct wl_keyboard* k, int32_t rate, int32_t delay) {
  (void)data, (void)k, (void)rate, (void)delay;
}
static const struct wl_keyboard_listener keyboard_listener = {keymap_event, key_enter, key_leave,
                                                              key,          modifiers, repeat_info};

static int in_button(void) {
  return pointer_x >= BX && pointer_y >= BY && pointer_x < BX + BW && pointer_y < BY + BH;
}

static void pointer_enter(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s,
                          wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)p, (void)serial, (void)s;
  pointer_x = wl_fixed_to_int(x), pointer_y = wl_fixed_to_int(y);
}
static void pointer_leave(void* data, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
  (void)data, (void)p, (void)serial, (void)s;
  pointer_x = pointer_y = -1;
  if (mouse_held && mouse_inside) {
    mouse_inside = 0;
    repaint_button();
  }
}
static void motion(void* data, struct wl_pointer* p, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
  (void)data, (void)p, (void)time;
  pointer_x = wl_fixed_to_int(x), pointer_y = wl_fixed_to_int(y);
  if (mouse_held && mouse_inside != in_button()) {
    mouse_inside = in_button();
    repaint_button();
  }
}
static void button(void* data, struct wl_pointer* p, uint32_t serial, uint32_t time, uint32_t b,
                   uint32_t state) {
  (void)data, (void)p, (void)serial, (void)time;
  if (b != BTN_LEFT) return;
  if (state == WL_POINTER_BUTTON_STATE_PRESSED && in_button()) {
    mouse_held = mouse_inside = 1;
    repaint_button();
  } else if (state == WL_POINTER_BUTTON_STATE_RELEASED && mouse_held) {
    int clicks = in_button();
    mouse_held = mouse_inside = 0;
    repaint_button();
    if (clicks) click();
  }
}
static void axis(void* data, struct wl_pointer* p, uint32_t time, uint32_t a, wl_fixed_t v) {
  (void)data, (void)p, (void)time, (void)a, (void)v;
}
static const struct wl_pointer_listener pointer_listener = {pointer_enter, pointer_leave, motion, button,
                                                            axis};

static void capabilities(void* data, struct wl_seat* s, uint32_t caps) {
  (void)data;
  static struct wl_keyboard* keyboard;
  static struct wl_pointer* pointer;
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
    keyboard = wl_seat_get_keyboard(s);
    wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
  }
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
    pointer = wl_seat_get_pointer(s);
    wl_pointer_add_listener(pointer, &pointer_listener, NULL);
  }
}
static void seat_name(void* data, struct wl_seat* s, const char* name) { (void)data, (void)s, (void)name; }
static const struct wl_seat_listener seat_listener = {capabilities, seat_name};

static void global(void* data, struct wl_registry* r, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data, (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
    decorations = wl_registry_bind(r, name, &zxdg_decoration_manager_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* r, uint32_t name) {
  (void)data, (void)r, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void open_font(void) {
  FT_Library ft;
  if (!FcInit() || FT_Init_FreeType(&ft)) return;
  FcPattern* want = FcNameParse((const FcChar8*)"sans-serif:pixelsize=12:antialias=true");
  FcConfigSubstitute(NULL, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result;
  FcPattern* got = FcFontMatch(NULL, want, &result);
  FcChar8* file;
  int index = 0;
  if (got && FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(got, FC_INDEX, 0, &index);
    if (FT_New_Face(ft, (const char*)file, index, &face) == 0) FT_Set_Pixel_Sizes(face, 0, 12);
    else face = NULL;
    // Hinted as the desktop's fontconfig settings say, as Xft and the
    // program do.
    FcBool hinting = FcTrue, autohint = FcFalse;
    int style = FC_HINT_SLIGHT;
    FcPatternGetBool(got, FC_HINTING, 0, &hinting);
    FcPatternGetBool(got, FC_AUTOHINT, 0, &autohint);
    FcPatternGetInteger(got, FC_HINT_STYLE, 0, &style);
    if (!hinting || style == FC_HINT_NONE) load_flags |= FT_LOAD_NO_HINTING;
    else if (style == FC_HINT_SLIGHT) load_flags |= FT_LOAD_TARGET_LIGHT;
    if (autohint) load_flags |= FT_LOAD_FORCE_AUTOHINT;
  }
}

int main(void) {
  display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "floor: cannot connect to the Wayland display\n");
    return 1;
  }
  xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  open_font();
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base) {
    fprintf(stderr, "floor: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  if (seat) wl_seat_add_listener(seat, &seat_listener, NULL);
  make_pool();
  surface = wl_compositor_create_surface(compositor);
  xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg_surface, &surface_listener, NULL);
  toplevel = xdg_surface_get_toplevel(xdg_surface);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_title(toplevel, "Form1");
  xdg_toplevel_set_app_id(toplevel, "floor");
  if (decorations) {
    struct zxdg_toplevel_decoration_v1* deco =
        zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, toplevel);
    zxdg_toplevel_decoration_v1_set_mode(deco, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  wl_surface_commit(surface);
  while (running && wl_display_dispatch(display) >= 0) {}
  if (running) {
    fprintf(stderr, "floor: lost the connection to the compositor\n");
    return 1;
  }
  wl_display_disconnect(display);
  return 0;
}
