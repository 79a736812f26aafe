// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// WaylandBuffers against a compositor made up here, one that can hold the
// window's buffers as long as a test likes. The few libwayland-client calls
// the class makes (each request goes through wl_proxy_marshal_flags) are
// answered by this file instead of a socket, and the connection's wait for
// a release is where this compositor gives one back. It reads every
// committed buffer through the memory the program shared, as a real one
// does, and checks it against the window's image, whole.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "wayland_buffers.h"
#include "wayland_connection.h"

namespace {

enum class Kind { Shm, Pool, Buffer, Surface };

struct Proxy {
  explicit Proxy(Kind k) : kind(k) {}
  virtual ~Proxy() = default;
  Kind kind;
};

// What the program shared: its memory, mapped again here, read only.
struct Memory {
  void* data = nullptr;
  std::size_t bytes = 0;
  ~Memory() {
    if (data) munmap(data, bytes);
  }
};

struct Pool : Proxy {
  Pool() : Proxy(Kind::Pool) {}
  std::shared_ptr<Memory> memory;
  bool destroyed = false;
};

struct Buffer : Proxy {
  Buffer() : Proxy(Kind::Buffer) {}
  std::shared_ptr<Memory> memory;
  int width = 0, height = 0, stride = 0;
  const wl_buffer_listener* listener = nullptr;
  void* data = nullptr;
  bool held = false;  // committed and not yet released
  int shown = 0;      // commits
  bool destroyed = false;
};

// Thrown where the program would wait for ever: a wait with no release to
// come. It ends the test instead of the wait.
struct Hang : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the compositor gives buffers back.
enum class Releases {
  // Each buffer as soon as another is committed in its place.
  Promptly,
  // Only when the program waits for one, then the oldest it holds.
  Late,
  // Promptly, but the first buffer only after many commits.
  OneHeldLong,
};

constexpr int kHeldLong = 100;  // commits

class Compositor {
 public:
  Releases releases = Releases::Promptly;
  const forms::WaylandImage* image = nullptr;  // what each commit must show
  Proxy shm{Kind::Shm};
  Proxy surface{Kind::Surface};
  int commits = 0;
  std::size_t mostAlive = 0;  // buffers made and not destroyed, at most

  wl_proxy* request(Proxy* target, std::uint32_t opcode, va_list args) {
    switch (target->kind) {
      case Kind::Shm: {
        EXPECT_EQ(opcode, std::uint32_t(WL_SHM_CREATE_POOL));
        (void)va_arg(args, void*);  // the new object's place
        int fd = va_arg(args, std::int32_t);
        int size = va_arg(args, std::int32_t);
        auto pool = std::make_unique<Pool>();
        pool->memory = std::make_shared<Memory>();
        pool->memory->bytes = std::size_t(size);
        void* data = mmap(nullptr, pool->memory->bytes, PROT_READ, MAP_SHARED, fd, 0);
        EXPECT_NE(data, MAP_FAILED);
        if (data != MAP_FAILED) pool->memory->data = data;
        return adopt(std::move(pool));
      }
      case Kind::Pool: {
        auto* pool = static_cast<Pool*>(target);
        EXPECT_FALSE(pool->destroyed);
        if (opcode == WL_SHM_POOL_DESTROY) {
          pool->destroyed = true;
          return nullptr;
        }
        EXPECT_EQ(opcode, std::uint32_t(WL_SHM_POOL_CREATE_BUFFER));
        (void)va_arg(args, void*);
        auto buffer = std::make_unique<Buffer>();
        int offset = va_arg(args, std::int32_t);
        buffer->width = va_arg(args, std::int32_t);
        buffer->height = va_arg(args, std::int32_t);
        buffer->stride = va_arg(args, std::int32_t);
        std::uint32_t format = va_arg(args, std::uint32_t);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(format, std::uint32_t(WL_SHM_FORMAT_XRGB8888));
        EXPECT_LE(std::size_t(buffer->stride) * std::size_t(buffer->height), pool->memory->bytes);
        buffer->memory = pool->memory;
        buffers_.push_back(buffer.get());
        return adopt(std::move(buffer));
      }
      case Kind::Buffer: {
        auto* buffer = static_cast<Buffer*>(target);
        EXPECT_EQ(opcode, std::uint32_t(WL_BUFFER_DESTROY));
        EXPECT_FALSE(buffer->destroyed);
        buffer->destroyed = true;
        buffer->memory.reset();
        return nullptr;
      }
      case Kind::Surface:
        if (opcode == WL_SURFACE_ATTACH) {
          pending_ = static_cast<Buffer*>(reinterpret_cast<Proxy*>(va_arg(args, wl_buffer*)));
        } else if (opcode == WL_SURFACE_COMMIT) {
          commit();
        } else {
          EXPECT_EQ(opcode, std::uint32_t(WL_SURFACE_DAMAGE_BUFFER));
        }
        return nullptr;
    }
    return nullptr;
  }

  // The program waits for a release: those sent come now; when none was
  // sent, a late compositor sends one (the oldest it holds but does not
  // show).
  void programWaits() {
    if (sent_.empty() && releases == Releases::Late)
      for (Buffer* b : held_)
        if (b != shown_) {
          release(b);
          break;
        }
    if (sent_.empty()) throw Hang("the program waits while the compositor holds only the buffer it shows");
    dispatch();
  }

  // The releases sent reach the program (its event loop, between events).
  void dispatch() {
    while (!sent_.empty()) {
      Buffer* b = sent_.front();
      sent_.pop_front();
      if (!b->destroyed) b->listener->release(b->data, reinterpret_cast<wl_buffer*>(b));
    }
  }

  std::size_t alive() const {
    std::size_t n = 0;
    for (const Buffer* b : buffers_) n += !b->destroyed;
    return n;
  }
  const std::vector<Buffer*>& buffers() const { return buffers_; }
  const std::vector<std::unique_ptr<Proxy>>& objects() const { return objects_; }

 private:
  wl_proxy* adopt(std::unique_ptr<Proxy> object) {
    objects_.push_back(std::move(object));
    mostAlive = std::max(mostAlive, alive());
    return reinterpret_cast<wl_proxy*>(objects_.back().get());
  }

  void release(Buffer* b) {
    b->held = false;
    std::erase(held_, b);
    sent_.push_back(b);
  }

  void commit() {
    ++commits;
    Buffer* b = pending_;
    pending_ = nullptr;
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->destroyed);
    // The compositor may be reading the buffers it holds at any moment.
    ASSERT_FALSE(b->held) << "commit " << commits << " hands over a buffer the compositor holds";
    ASSERT_EQ(b->width, image->width);
    ASSERT_EQ(b->height, image->height);
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        auto shown = static_cast<const std::uint32_t*>(b->memory->data)[y * b->stride / 4 + x];
        ASSERT_EQ(shown, image->pixels[y * image->stride + x])
            << "commit " << commits << " shows an old pixel at (" << x << ", " << y << ")";
      }
    b->held = true;
    ++b->shown;
    held_.push_back(b);
    Buffer* replaced = shown_;
    shown_ = b;
    if (!replaced || releases == Releases::Late) return;
    if (releases == Releases::OneHeldLong && replaced == buffers_.front() && commits <= kHeldLong) return;
    if (replaced->held) release(replaced);
    if (releases == Releases::OneHeldLong && commits == kHeldLong && buffers_.front()->held)
      release(buffers_.front());
  }

  std::vector<std::unique_ptr<Proxy>> objects_;
  std::vector<Buffer*> buffers_;  // in the order made
  std::deque<Buffer*> held_;      // in the order committed
  std::deque<Buffer*> sent_;      // releases not yet read by the program
  Buffer* pending_ = nullptr;
  Buffer* shown_ = nullptr;
};

Compositor* theCompositor = nullptr;

}  // namespace

// libwayland-client's side of the requests, answered by the compositor above.
extern "C" {
wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, std::uint32_t opcode, const wl_interface*, std::uint32_t,
                                 std::uint32_t flags, ...) {
  va_list args;
  va_start(args, flags);
  wl_proxy* made = theCompositor->request(reinterpret_cast<Proxy*>(proxy), opcode, args);
  va_end(args);
  return made;
}
std::uint32_t wl_proxy_get_version(wl_proxy*) { return 1; }
void wl_proxy_set_queue(wl_proxy*, wl_event_queue*) {}
int wl_proxy_add_listener(wl_proxy* proxy, void (**implementation)(void), void* data) {
  auto* b = static_cast<Buffer*>(reinterpret_cast<Proxy*>(proxy));
  b->listener = reinterpret_cast<const wl_buffer_listener*>(implementation);
  b->data = data;
  return 0;
}
}

// The connection, as far as the buffers use it: the compositor above. The
// test is linked without the connection's own file, which these stand in
// for; were the buffers to use more of the connection, that file would be
// linked in as well and the link would fail on these, not reach a display.
namespace forms {
WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
  shm_ = reinterpret_cast<wl_shm*>(&theCompositor->shm);
}
WaylandConnection::~WaylandConnection() = default;
std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string&) {
  return std::unique_ptr<WaylandConnection>(new WaylandConnection(nullptr));
}
void WaylandConnection::waitForBuffers() { theCompositor->programWaits(); }
void WaylandConnection::flush() {}
}  // namespace forms

namespace {

// A window's image: `width` × `height`, of one colour.
struct Image {
  Image(int width, int height, std::uint32_t colour)
      : pixels(std::size_t(width) * std::size_t(height), colour) {
    view = forms::WaylandImage{pixels.data(), width, height, width};
  }
  std::vector<std::uint32_t> pixels;
  forms::WaylandImage view;
};

class WaylandBuffersTest : public ::testing::TestWithParam<Releases> {
 protected:
  void SetUp() override {
    theCompositor = &compositor_;
    compositor_.releases = GetParam();
    std::string error;
    connection_ = forms::WaylandConnection::open(error);
    buffers_ = std::make_unique<forms::WaylandBuffers>(*connection_);
  }
  void TearDown() override {
    buffers_.reset();
    // Nothing is left behind: every buffer and pool the program made is
    // destroyed with the window's buffers, held or not.
    for (const auto& object : compositor_.objects()) {
      if (object->kind == Kind::Buffer) EXPECT_TRUE(static_cast<Buffer&>(*object).destroyed);
      if (object->kind == Kind::Pool) EXPECT_TRUE(static_cast<Pool&>(*object).destroyed);
    }
    connection_.reset();
    theCompositor = nullptr;
  }

  // Shows `image` whole, then each of `pixels` pixel writes (a pixel of
  // its own colour each, across the image) one at a time, as the line is
  // drawn.
  void draw(Image& image, int pixels) {
    compositor_.image = &image.view;
    present(image, forms::Rect{0, 0, image.view.width, image.view.height});
    for (int i = 0; i < pixels; ++i) {
      int x = i * 7 % image.view.width, y = i * 5 % image.view.height;
      image.pixels[std::size_t(y) * std::size_t(image.view.width) + std::size_t(x)] =
          0xFF000000u | std::uint32_t(i);
      present(image, forms::Rect{x, y, 1, 1});
      if (HasFatalFailure()) return;
    }
  }
  void present(const Image& image, const forms::Rect& damage) {
    buffers_->present(reinterpret_cast<wl_surface*>(&compositor_.surface), image.view, damage);
  }

  Compositor compositor_;
  std::unique_ptr<forms::WaylandConnection> connection_;
  std::unique_ptr<forms::WaylandBuffers> buffers_;
};

// Every buffer shown holds the whole image as it is at that moment: the
// pixels written while it was held (by the compositor, briefly or through
// many writes) are brought into it before it is shown again.
TEST_P(WaylandBuffersTest, EachCommitShowsTheWholeImage) {
  Image image(64, 48, 0xFFF0F0F0u);
  ASSERT_NO_THROW(draw(image, 3 * kHeldLong));
  EXPECT_EQ(compositor_.commits, 1 + 3 * kHeldLong);
  // Each buffer came back to be shown again, the one held long too.
  for (const Buffer* b : compositor_.buffers()) EXPECT_GE(b->shown, 2);
}

// However late the compositor releases, the program keeps a few buffers,
// also while the window's size keeps changing (old sizes' buffers wait for
// their release): it waits for one to come back rather than make more.
TEST_P(WaylandBuffersTest, AFewBuffersWhateverTheSizes) {
  for (int step = 0; step < 60; ++step) {
    Image image(40 + step, 30 + step % 7, 0xFF000000u | std::uint32_t(step));
    ASSERT_NO_THROW(draw(image, step % 3));
    compositor_.dispatch();
    ASSERT_LE(compositor_.alive(), 6u) << "after " << step + 1 << " sizes";
  }
  EXPECT_LE(compositor_.mostAlive, 6u);
}

INSTANTIATE_TEST_SUITE_P(Releases, WaylandBuffersTest,
                         ::testing::Values(Releases::Promptly, Releases::Late, Releases::OneHeldLong),
                         [](const auto& info) {
                           switch (info.param) {
                             case Releases::Promptly: return std::string("Promptly");
                             case Releases::Late: return std::string("Late");
                             case Releases::OneHeldLong: return std::string("OneHeldLong");
                           }
                           return std::string();
                         });

}  // namespace
