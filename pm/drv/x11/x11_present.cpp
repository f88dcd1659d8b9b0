// Uploads of painted pixels: MIT-SHM where the server shares our memory,
// plain XPutImage elsewhere. X thread.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "drv/x11/x11.h"

namespace pm::drv::x11 {

namespace {

// Whether XImage pixels are cairo's ARGB32 words as they are.
bool same_layout(const XImage* xi) {
  // Xlib's byte_order describes the words in the image, std::endian the words in our memory. Only
  // when both agree can a pixel be copied as one 32-bit word.
  bool native_order = (std::endian::native == std::endian::little) == (xi->byte_order == LSBFirst);
  return xi->bits_per_pixel == 32 && xi->red_mask == 0xFF0000 && xi->green_mask == 0xFF00 &&
         xi->blue_mask == 0xFF && native_order;
}

// Rescales an 8-bit channel to the mask's width, rounding to nearest, and moves it into place. For
// mask 0xF800 the shift is 11 and max is 31, so 128 gives (128 * 31 + 127) / 255 = 16, and 255
// gives 31.
unsigned long scale_to_mask(uint32_t c8, unsigned long mask) {
  // With no bits set, countr_zero returns the full width of the type, and shifting by that much is
  // undefined.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  unsigned long max = mask >> shift;
  return ((c8 * max + 127) / 255) << shift;
}

}  // namespace

void X11Driver::free_image(Image& img) {
  if (img.xi == nullptr) return;
  if (img.shared) {
    XShmDetach(dpy_, &img.shm);
    // These pixels came from shmat, not malloc: they go back through shmdt below, and the XImage
    // must not keep hold of them.
    img.xi->data = nullptr;
    XDestroyImage(img.xi);
    shmdt(img.shm.shmaddr);
  } else {
    XDestroyImage(img.xi);  // frees the pixels too
  }
  img = Image{};
}

// After a false return img is empty. A new image starts without the window's contents, so callers
// may upload only what they have copied into it.
bool X11Driver::ensure_image(Top& t, int w, int h) {
  Image& img = t.image;
  if (img.xi != nullptr && img.w == w && img.h == h) return true;
  free_image(img);
  if (shm_ok_) {
    // The XImage keeps the address of img.shm and XShmPutImage reads it from there, so img must
    // stay where it is while the image lives.
    XImage* xi = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                 &img.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (xi != nullptr) {
      img.shm.shmid =
          shmget(IPC_PRIVATE, static_cast<size_t>(xi->bytes_per_line) * h, IPC_CREAT | 0600);
      void* addr =
          img.shm.shmid >= 0 ? shmat(img.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (addr != reinterpret_cast<void*>(-1)) {
        img.shm.shmaddr = xi->data = static_cast<char*>(addr);
        img.shm.readOnly = False;
        // The server reports a refused attach as an X error, and its verdict has to be in before
        // the segment is marked for removal.
        trap_errors(dpy_);
        XShmAttach(dpy_, &img.shm);
        bool attached = trapped_error(dpy_) == 0;
        // Marked for removal now, it goes away with the last user.
        shmctl(img.shm.shmid, IPC_RMID, nullptr);
        if (attached) {
          img.xi = xi;
          img.shared = true;
          img.w = w;
          img.h = h;
          return true;
        }
        shmdt(addr);
      } else if (img.shm.shmid >= 0) {
        shmctl(img.shm.shmid, IPC_RMID, nullptr);
      }
      xi->data = nullptr;
      XDestroyImage(xi);
    }
    // A server on another machine cannot see our memory; stop trying.
    shm_ok_ = false;
    img = Image{};
  }
  XImage* xi = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (xi == nullptr) return false;
  // XDestroyImage releases this with free, hence malloc.
  xi->data = static_cast<char*>(std::malloc(static_cast<size_t>(xi->bytes_per_line) * h));
  if (xi->data == nullptr) {
    XDestroyImage(xi);
    return false;
  }
  img.xi = xi;
  img.w = w;
  img.h = h;
  return true;
}

// Works in two passes: damage is copied into the images under px_mu_, then the requests go out
// with the lock released, so painters don't wait for the server.
void X11Driver::flush_presents() {
  struct Job {
    ::Window xid;
    Image* img;
    int x, y, w, h;
  };
  std::vector<Job> jobs;
  {
    std::lock_guard lk(px_mu_);
    flush_posted_ = false;
    for (auto& [hwnd, sh] : shadows_) {
      if (!sh.dirty) continue;
      Top* t = top_of(hwnd);
      // Leaving dirty set keeps the damage for a later flush.
      if (t == nullptr) continue;  // its creation is still queued
      sh.dirty = false;
      // An unmapped window gets everything in its exposures when it maps.
      if (!t->viewable || sh.w == 0) {
        debug("dropped damage of %lx, viewable %d", t->xid, t->viewable ? 1 : 0);
        continue;
      }
      if (!ensure_image(*t, sh.w, sh.h)) continue;
      XImage* xi = t->image.xi;
      bool direct = same_layout(xi);
      for (int y = sh.y0; y < sh.y1; ++y) {
        const uint32_t* src = &sh.px[static_cast<size_t>(y) * sh.w];
        if (direct) {
          // x1 and y1 are exclusive: x0 = 10 and x1 = 14 copy 16 bytes from byte 40 of the row.
          std::memcpy(xi->data + static_cast<size_t>(y) * xi->bytes_per_line + sh.x0 * 4,
                      src + sh.x0, static_cast<size_t>(sh.x1 - sh.x0) * 4);
          continue;
        }
        for (int x = sh.x0; x < sh.x1; ++x) {
          uint32_t p = src[x];
          XPutPixel(xi, x, y,
                    scale_to_mask((p >> 16) & 0xFF, xi->red_mask) |
                        scale_to_mask((p >> 8) & 0xFF, xi->green_mask) |
                        scale_to_mask(p & 0xFF, xi->blue_mask));
        }
      }
      jobs.push_back(Job{t->xid, &t->image, sh.x0, sh.y0, sh.x1 - sh.x0, sh.y1 - sh.y0});
    }
  }
  // XPutImage takes its own copy of the pixels before it returns, so only shared images call for
  // the wait at the end.
  bool shared = false;
  GC gc = DefaultGC(dpy_, screen_no_);
  for (const Job& j : jobs) {
    if (j.img->shared) {
      XShmPutImage(dpy_, j.xid, gc, j.img->xi, j.x, j.y, j.x, j.y, static_cast<unsigned>(j.w),
                   static_cast<unsigned>(j.h), False);
      shared = true;
    } else {
      XPutImage(dpy_, j.xid, gc, j.img->xi, j.x, j.y, j.x, j.y, static_cast<unsigned>(j.w),
                static_cast<unsigned>(j.h));
    }
  }
  // The server reads shared pixels when it gets to the request; ours must
  // stay put until it has.
  if (shared) XSync(dpy_, False);
}

}  // namespace pm::drv::x11
