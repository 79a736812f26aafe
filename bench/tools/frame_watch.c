// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

/* The Wayland benchmark's eye: copies each frame the compositor shows of one
 * region of its output (wlr-screencopy, with damage: a copy waits for the
 * next frame that changed the region) and says when a frame first shows
 * what it was asked to wait for, by the frame's own presentation time
 * (CLOCK_MONOTONIC), so polling adds nothing to a figure.
 *
 *   frame_watch X Y W H          the region, in the output's pixels (scale 1)
 *
 * Commands on standard input, one a line; each is answered "armed" once its
 * first copy is requested (what happens after that is seen), then
 * "frame SEC NSEC" for the frame that shows it:
 *
 *   equal FILE    the region equals FILE, a binary PPM of W x H
 *   black N X1 Y1 ... XN YN   these N points of the region are all black
 *   save FILE     (answered "frame ...") the next frame's region, as a PPM
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "screencopy-client-protocol.h"

static struct wl_shm* shm;
static struct wl_output* output;
static struct zwlr_screencopy_manager_v1* manager;
static int rx, ry, rw, rh;

static struct {
  struct wl_buffer* buffer;
  uint8_t* data;
  uint32_t format, width, height, stride, flags;
  int done, failed;
  uint64_t sec, nsec;
} frame;

static void global(void* data, struct wl_registry* r, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_shm_interface.name) == 0) shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
  else if (strcmp(interface, wl_output_interface.name) == 0 && !output)
    output = wl_registry_bind(r, name, &wl_output_interface, 1);
  else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && version >= 2)
    manager = wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 2);
}
static void global_remove(void* data, struct wl_registry* r, uint32_t name) {
  (void)data, (void)r, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void on_buffer(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t stride) {
  (void)data, (void)f;
  frame.format = format, frame.width = width, frame.height = height, frame.stride = stride;
}
static void on_flags(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t flags) {
  (void)data, (void)f;
  frame.flags = flags;
}
static void on_ready(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t hi, uint32_t lo,
                     uint32_t nsec) {
  (void)data, (void)f;
  frame.sec = ((uint64_t)hi << 32) | lo;
  frame.nsec = nsec;
  frame.done = 1;
}
static void on_failed(void* data, struct zwlr_screencopy_frame_v1* f) {
  (void)data, (void)f;
  frame.failed = frame.done = 1;
}
static void on_damage(void* data, struct zwlr_screencopy_frame_v1* f, uint32_t x, uint32_t y, uint32_t w,
                      uint32_t h) {
  (void)data, (void)f, (void)x, (void)y, (void)w, (void)h;
}
static const struct zwlr_screencopy_frame_v1_listener frame_listener = {on_buffer, on_flags, on_ready,
                                                                        on_failed, on_damage};

// One copy of the region: the next frame, or the next that changed it.
static void copy(struct wl_display* display, int with_damage) {
  struct zwlr_screencopy_frame_v1* f =
      zwlr_screencopy_manager_v1_capture_output_region(manager, 0, output, rx, ry, rw, rh);
  zwlr_screencopy_frame_v1_add_listener(f, &frame_listener, NULL);
  frame.done = frame.failed = 0;
  frame.flags = 0;
  frame.format = 0;
  while (!frame.format && wl_display_dispatch(display) >= 0) {}
  if (!frame.buffer) {
    size_t size = (size_t)frame.stride * frame.height;
    int fd = memfd_create("frame_watch", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) < 0) exit(1);
    frame.data = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    frame.buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)frame.width, (int32_t)frame.height,
                                             (int32_t)frame.stride, frame.format);
    wl_shm_pool_destroy(pool);
    close(fd);
  }
  if (with_damage) zwlr_screencopy_frame_v1_copy_with_damage(f, frame.buffer);
  else zwlr_screencopy_frame_v1_copy(f, frame.buffer);
  wl_display_flush(display);
}

static void finish(struct wl_display* display) {
  while (!frame.done && wl_display_dispatch(display) >= 0) {}
  if (frame.failed) {
    fprintf(stderr, "frame_watch: the compositor could not copy the frame\n");
    exit(1);
  }
}

// The region's pixel (x, y) as 0xRRGGBB (the formats are 32-bit xRGB / ARGB).
static uint32_t pixel(int x, int y) {
  int row = (frame.flags & 1) /* y_invert */ ? (int)frame.height - 1 - y : y;
  uint32_t v;
  memcpy(&v, frame.data + (size_t)row * frame.stride + (size_t)x * 4, 4);
  return v & 0xFFFFFF;
}

static uint8_t* read_ppm(const char* path) {
  FILE* f = fopen(path, "rb");
  int w, h, max;
  if (!f || fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || w != rw || h != rh || max != 255) {
    fprintf(stderr, "frame_watch: %s is not a %d x %d PPM\n", path, rw, rh);
    exit(1);
  }
  fgetc(f);
  uint8_t* rgb = malloc((size_t)w * h * 3);
  if (fread(rgb, 3, (size_t)w * h, f) != (size_t)w * h) exit(1);
  fclose(f);
  return rgb;
}

static int equals(const uint8_t* rgb) {
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      const uint8_t* p = rgb + ((size_t)y * rw + x) * 3;
      if (pixel(x, y) != ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2])) return 0;
    }
  return 1;
}

static int all_black(const int* points, int n) {
  // The last point first: drawn last, it is the one most likely missing.
  for (int i = n - 1; i >= 0; --i)
    if (pixel(points[2 * i], points[2 * i + 1]) != 0) return 0;
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: frame_watch X Y W H\n");
    return 2;
  }
  rx = atoi(argv[1]), ry = atoi(argv[2]), rw = atoi(argv[3]), rh = atoi(argv[4]);
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "frame_watch: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!shm || !output || !manager) {
    fprintf(stderr, "frame_watch: the compositor offers no screen copy (version 2)\n");
    return 1;
  }
  static char line[1 << 16];
  while (fgets(line, sizeof line, stdin)) {
    char word[16], path[4096];
    if (sscanf(line, "%15s", word) != 1) continue;
    uint8_t* reference = NULL;
    int *points = NULL, n = 0;
    if (strcmp(word, "save") == 0) {
      if (sscanf(line, "%*s %4095s", path) != 1) return 2;
      copy(display, 0);
      finish(display);
      FILE* f = fopen(path, "wb");
      fprintf(f, "P6\n%d %d\n255\n", rw, rh);
      for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x) {
          uint32_t v = pixel(x, y);
          uint8_t rgb[3] = {(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
          fwrite(rgb, 1, 3, f);
        }
      fclose(f);
      printf("frame %llu %llu\n", (unsigned long long)frame.sec, (unsigned long long)frame.nsec);
      fflush(stdout);
      continue;
    }
    if (strcmp(word, "equal") == 0) {
      if (sscanf(line, "%*s %4095s", path) != 1) return 2;
      reference = read_ppm(path);
    } else if (strcmp(word, "black") == 0) {
      char* at = line + strlen("black");
      n = (int)strtol(at, &at, 10);
      points = malloc(sizeof(int) * 2 * (size_t)(n > 0 ? n : 1));
      for (int i = 0; i < 2 * n; ++i) points[i] = (int)strtol(at, &at, 10);
    } else {
      fprintf(stderr, "frame_watch: unknown command %s\n", word);
      return 2;
    }
    // The frame on the screen now, then each later frame that changed the
    // region, until one shows it.
    copy(display, 0);
    printf("armed\n");
    fflush(stdout);
    for (;;) {
      finish(display);
      if (reference ? equals(reference) : all_black(points, n)) break;
      copy(display, 1);
    }
    printf("frame %llu %llu\n", (unsigned long long)frame.sec, (unsigned long long)frame.nsec);
    fflush(stdout);
    free(reference);
    free(points);
  }
  return 0;
}
