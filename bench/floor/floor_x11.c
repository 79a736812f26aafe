// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

/* The floor program of the X11 benchmark: linedraw's window and button
 * written straight against Xlib and Xft, with no component layer and no
 * stored description. Same window (caption "Form1", 462 x 395 client area,
 * position (520, 280) by the size hints, resizable, button-face background
 * filled by the server, the same properties and icon), same button
 * ("Button1" at (176, 326), 110 x 43, the same bevel, caption font, focus
 * mark and pressed look, clicked by the mouse, Space or Enter), and on a
 * click the same 301 Bresenham pixels, each one XDrawPoint and XFlush, as
 * the X11 back end writes them.
 *
 * Built by bench/run-x11-bench.sh with the linux preset's flags; ICON_PATH is
 * the window icon the linux build embeds (cmake/embed_resources.py icon). */
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define STR2(x) #x
#define STR(x) STR2(x)
__asm__(".section .rodata\n.balign 8\n.global floor_icon\nfloor_icon:\n.incbin \"" STR(
    ICON_PATH) "\"\n.global floor_icon_end\nfloor_icon_end:\n.previous\n");
extern const unsigned char floor_icon[], floor_icon_end[];

enum { CLIENT_W = 462, CLIENT_H = 395, AREA_X = 13, AREA_Y = 16, AREA_W = 437, AREA_H = 291 };
enum { BX = 176, BY = 326, BW = 110, BH = 43 };

static Display* d;
static Window form, button;
static GC gc, bgc;
static XftDraw* xd;
static XftFont* font;
static XftColor text;
static Atom wm_protocols, wm_delete;
static int client_w = CLIENT_W, client_h = CLIENT_H;
static int active, mouse_held, mouse_inside, space_held;
static unsigned char down[256];

/* 0xRRGGBB on the default TrueColor visual. */
static unsigned long px(unsigned rgb) {
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  unsigned long out = 0, masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
  unsigned parts[3] = {rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF};
  for (int i = 0; i < 3; ++i) {
    int shift = __builtin_ctzl(masks[i]);
    unsigned long max = masks[i] >> shift;
    out |= ((parts[i] * max + 127) / 255) << shift;
  }
  return out;
}

static void paint(void) {
  int w = BW, h = BH, pressed = (mouse_held && mouse_inside) || space_held;
  XSetForeground(d, bgc, px(0xF0F0F0));
  XFillRectangle(d, button, bgc, 0, 0, w, h);
  if (pressed) {
    XSetForeground(d, bgc, px(0x696969));
    XDrawRectangle(d, button, bgc, 0, 0, w - 1, h - 1);
    XSetForeground(d, bgc, px(0xA0A0A0));
    XDrawRectangle(d, button, bgc, 1, 1, w - 3, h - 3);
  } else {
    XSetForeground(d, bgc, px(0xFFFFFF));
    XDrawLine(d, button, bgc, 0, 0, w - 2, 0);
    XDrawLine(d, button, bgc, 0, 0, 0, h - 2);
    XSetForeground(d, bgc, px(0x696969));
    XDrawLine(d, button, bgc, 0, h - 1, w - 1, h - 1);
    XDrawLine(d, button, bgc, w - 1, 0, w - 1, h - 1);
    XSetForeground(d, bgc, px(0xE3E3E3));
    XDrawLine(d, button, bgc, 1, 1, w - 3, 1);
    XDrawLine(d, button, bgc, 1, 1, 1, h - 3);
    XSetForeground(d, bgc, px(0xA0A0A0));
    XDrawLine(d, button, bgc, 1, h - 2, w - 2, h - 2);
    XDrawLine(d, button, bgc, w - 2, 1, w - 2, h - 2);
  }
  if (font) {
    static const char caption[] = "Button1";
    XGlyphInfo ext;
    XftTextExtentsUtf8(d, font, (const FcChar8*)caption, 7, &ext);
    int x = (w - ext.xOff) / 2 + pressed,
        y = (h - (font->ascent + font->descent)) / 2 + font->ascent + pressed;
    XftDrawStringUtf8(xd, &text, font, x, y, (const FcChar8*)caption, 7);
  }
  if (active) {
    static const char dots[] = {1, 1};
    XSetForeground(d, bgc, px(0x000000));
    XSetLineAttributes(d, bgc, 0, LineOnOffDash, CapButt, JoinMiter);
    XSetDashes(d, bgc, 0, dots, 2);
    XDrawRectangle(d, button, bgc, 3, 3, w - 7, h - 7);
    XSetLineAttributes(d, bgc, 0, LineSolid, CapButt, JoinMiter);
  }
}

static void plot(int x, int y) {
  if (x < 0 || y < 0 || x >= AREA_W || y >= AREA_H) return;
  x += AREA_X;
  y += AREA_Y;
  if (x >= client_w || y >= client_h) return;
  XDrawPoint(d, form, gc, x, y);
  XFlush(d);
}

static void draw_line(int x0, int y0, int x1, int y1) {
  int dx = abs(x1 - x0), dy = abs(y1 - y0), sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0;
  plot(x, y);
  if (dy < dx) {
    int e = 2 * dy - dx;
    for (int i = 1; i <= dx; ++i) {
      if (e > 0) {
        e += 2 * (dy - dx);
        y += sy;
      } else {
        e += 2 * dy;
      }
      x += sx;
      plot(x, y);
    }
  } else {
    int e = 2 * dx - dy;
    for (int i = 1; i <= dy; ++i) {
      if (e > 0) {
        e += 2 * (dx - dy);
        x += sx;
      } else {
        e += 2 * dx;
      }
      y += sy;
      plot(x, y);
    }
  }
}

static void click(void) { draw_line(0, 0, 300, 200); }

static void set_name(Window w, const char* name, Atom net_name, Atom utf8) {
  XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, (const unsigned char*)name, strlen(name));
  XChangeProperty(d, w, net_name, utf8, 8, PropModeReplace, (const unsigned char*)name, strlen(name));
}

int main(void) {
  d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "floor: cannot open the display\n");
    return 1;
  }
  int scr = DefaultScreen(d);
  Bool detectable;
  XkbSetDetectableAutoRepeat(d, True, &detectable);
  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "_NET_WM_NAME",
                         "_NET_WM_ICON",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_MODAL",
                         "UTF8_STRING",
                         "_MOTIF_WM_HINTS"};
  Atom a[12];
  XInternAtoms(d, (char**)names, 12, False, a);
  wm_protocols = a[0];
  wm_delete = a[1];
  font = XftFontOpenName(d, scr, "sans-serif:pixelsize=12:antialias=true");
  XRenderColor black = {0, 0, 0, 0xFFFF};
  XftColorAllocValue(d, DefaultVisual(d, scr), DefaultColormap(d, scr), &black, &text);

  XSetWindowAttributes wa;
  memset(&wa, 0, sizeof wa);
  wa.background_pixel = px(0xF0F0F0);
  wa.bit_gravity = ForgetGravity;
  wa.backing_store = NotUseful;
  wa.colormap = DefaultColormap(d, scr);
  wa.event_mask =
      ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | KeymapStateMask;
  form = XCreateWindow(d, RootWindow(d, scr), 520, 280, CLIENT_W, CLIENT_H, 0, DefaultDepth(d, scr),
                       InputOutput, DefaultVisual(d, scr),
                       CWBackPixel | CWBorderPixel | CWBitGravity | CWBackingStore | CWColormap | CWEventMask,
                       &wa);
  XSizeHints size;
  memset(&size, 0, sizeof size);
  size.flags = PPosition | PSize | PWinGravity;
  size.x = 520;
  size.y = 280;
  size.width = CLIENT_W;
  size.height = CLIENT_H;
  size.win_gravity = NorthWestGravity;
  XWMHints wm = {.flags = InputHint | StateHint, .input = True, .initial_state = NormalState};
  XClassHint cls = {"floor", "Floor"};
  XSetWMProperties(d, form, NULL, NULL, NULL, 0, &size, &wm, &cls);
  set_name(form, "Form1", a[2], a[10]);
  XSetWMProtocols(d, form, &wm_delete, 1);
  long pid = getpid();
  XChangeProperty(d, form, a[4], XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&pid, 1);
  XChangeProperty(d, form, a[5], XA_ATOM, 32, PropModeReplace, (unsigned char*)&a[6], 1);
  size_t words = (size_t)(floor_icon_end - floor_icon) / 4;
  long* icon = malloc(words * sizeof *icon);
  for (size_t i = 0; i < words; ++i) {
    const unsigned char* p = floor_icon + 4 * i;
    icon[i] = (long)((unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                     (unsigned long)p[3] << 24);
  }
  XChangeProperty(d, form, a[3], XA_CARDINAL, 32, PropModeReplace, (unsigned char*)icon, (int)words);
  free(icon);
  XGCValues gv = {.graphics_exposures = False};
  gc = XCreateGC(d, form, GCGraphicsExposures, &gv);
  XSetForeground(d, gc, px(0x000000));

  XSetWindowAttributes ba;
  memset(&ba, 0, sizeof ba);
  ba.background_pixel = px(0xF0F0F0);
  ba.bit_gravity = ForgetGravity;
  ba.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                  StructureNotifyMask;
  button = XCreateWindow(d, form, BX, BY, BW, BH, 0, DefaultDepth(d, scr), InputOutput, DefaultVisual(d, scr),
                         CWBackPixel | CWBitGravity | CWEventMask, &ba);
  set_name(button, "Button1", a[2], a[10]);
  bgc = XCreateGC(d, button, GCGraphicsExposures, &gv);
  xd = XftDrawCreate(d, button, DefaultVisual(d, scr), DefaultColormap(d, scr));
  XMapWindow(d, button);
  XMapRaised(d, form);

  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case Expose:
        if (e.xexpose.window == button && e.xexpose.count == 0) paint();
        break;
      case MapNotify:
        if (e.xmap.window == form) {
          Window focus;
          int revert;
          XGetInputFocus(d, &focus, &revert);
          if (focus == None || focus == PointerRoot) XSetInputFocus(d, form, RevertToParent, CurrentTime);
        }
        break;
      case ConfigureNotify:
        if (e.xconfigure.window == form) {
          client_w = e.xconfigure.width;
          client_h = e.xconfigure.height;
        }
        break;
      case FocusIn:
      case FocusOut:
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
        active = e.type == FocusIn || e.xfocus.detail == NotifyInferior;
        if (!active) space_held = 0;
        paint();
        break;
      case KeymapNotify:
        for (int k = 0; k < 256; ++k) down[k] = e.xkeymap.key_vector[k / 8] >> (k % 8) & 1;
        break;
      case KeyPress: {
        int code = e.xkey.keycode & 0xFF, repeat = down[code];
        down[code] = 1;
        KeySym key = XLookupKeysym(&e.xkey, 0);
        if (repeat || (e.xkey.state & Mod1Mask)) break;
        if (key == XK_space) {
          space_held = 1;
          paint();
        } else if (key == XK_Return || key == XK_KP_Enter) {
          click();
        }
        break;
      }
      case KeyRelease: {
        down[e.xkey.keycode & 0xFF] = 0;
        if (XLookupKeysym(&e.xkey, 0) == XK_space && space_held) {
          space_held = 0;
          paint();
          click();
        }
        break;
      }
      case ButtonPress:
        if (e.xbutton.window == button && e.xbutton.button == Button1) {
          mouse_held = mouse_inside = 1;
          paint();
        }
        break;
      case ButtonRelease:
        if (e.xbutton.window == button && e.xbutton.button == Button1 && mouse_held) {
          int in = e.xbutton.x >= 0 && e.xbutton.y >= 0 && e.xbutton.x < BW && e.xbutton.y < BH;
          mouse_held = mouse_inside = 0;
          paint();
          if (in) click();
        }
        break;
      case EnterNotify:
      case LeaveNotify:
        if (e.xcrossing.window == button && mouse_held) {
          mouse_inside = e.type == EnterNotify;
          paint();
        }
        break;
      case ClientMessage:
        if (e.xclient.message_type == wm_protocols && (Atom)e.xclient.data.l[0] == wm_delete) {
          XCloseDisplay(d);
          return 0;
        }
        break;
    }
  }
}
