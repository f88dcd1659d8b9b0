// Mouse pointers as X cursors, and the bell. X thread.
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>

#include <cstring>

#include "drv/x11/x11.h"
#include "pm/win.h"

namespace pm::drv::x11 {

namespace {

struct SystemCursor {
  LONG sptr;
  const char* theme;  // name in an Xcursor theme
  unsigned font;      // core cursor font shape when the theme has none
};

// The first entry doubles as the fallback for an id the table lacks, so the arrow has to stay
// first.
constexpr SystemCursor kSystem[] = {
    {SPTR_ARROW, "left_ptr", XC_left_ptr},
    {SPTR_TEXT, "xterm", XC_xterm},
    {SPTR_WAIT, "watch", XC_watch},
    {SPTR_SIZE, "fleur", XC_fleur},
    {SPTR_MOVE, "fleur", XC_fleur},
    {SPTR_SIZENWSE, "bottom_right_corner", XC_bottom_right_corner},
    {SPTR_SIZENESW, "bottom_left_corner", XC_bottom_left_corner},
    {SPTR_SIZEWE, "sb_h_double_arrow", XC_sb_h_double_arrow},
    {SPTR_SIZENS, "sb_v_double_arrow", XC_sb_v_double_arrow},
    {SPTR_ILLEGAL, "crossed_circle", XC_X_cursor},
};

constexpr size_t kMaxImageCursors = 64;

}  // namespace

// Returns a cursor that one of the two caches keeps, so callers must not free it. System shapes
// are cached by id for good, images by content up to a limit.
Cursor X11Driver::cursor_for(const PointerImage& ptr) {
  if (ptr.system != 0 || ptr.argb.empty()) {
    LONG id = ptr.system != 0 ? ptr.system : SPTR_ARROW;
    if (auto it = system_cursors_.find(id); it != system_cursors_.end()) return it->second;
    const SystemCursor* sc = &kSystem[0];
    for (const SystemCursor& s : kSystem)
      if (s.sptr == id) sc = &s;
    Cursor c = XcursorLibraryLoadCursor(dpy_, sc->theme);
    if (c == None) c = XCreateFontCursor(dpy_, sc->font);
    system_cursors_[id] = c;
    return c;
  }
  // Pixels that do not match the stated size would make the copy below overrun. The default
  // PointerImage has no pixels, so the nested call takes the branch above and ends there.
  if (ptr.width <= 0 || ptr.height <= 0 ||
      ptr.argb.size() != static_cast<size_t>(ptr.width) * ptr.height)
    return cursor_for(PointerImage{});
  // Size and hot spot lead the key, so a 16x32 and a 32x16 image with the same pixels stay apart.
  std::vector<uint32_t> key{static_cast<uint32_t>(ptr.width), static_cast<uint32_t>(ptr.height),
                            static_cast<uint32_t>(ptr.hot_x), static_cast<uint32_t>(ptr.hot_y)};
  key.insert(key.end(), ptr.argb.begin(), ptr.argb.end());
  if (auto it = image_cursors_.find(key); it != image_cursors_.end()) return it->second;
  XcursorImage* img = XcursorImageCreate(ptr.width, ptr.height);
  if (img == nullptr) return cursor_for(PointerImage{});
  img->xhot = static_cast<XcursorDim>(ptr.hot_x);
  img->yhot = static_cast<XcursorDim>(ptr.hot_y);
  // Both premultiplied ARGB, top row first.
  std::memcpy(img->pixels, ptr.argb.data(), ptr.argb.size() * sizeof(uint32_t));
  Cursor c = XcursorImageLoadCursor(dpy_, img);
  XcursorImageDestroy(img);
  // On the 65th image everything but the cursor in use is dropped. cursor_ still names the old
  // pointer here, because x_set_pointer assigns it only after this returns; freeing it would leave
  // later uses of cursor_ with a dead id.
  if (image_cursors_.size() >= kMaxImageCursors) {
    // Programs use a handful; one that makes new ones forever gets no hoard.
    for (auto& [k, old] : image_cursors_)
      if (old != cursor_) XFreeCursor(dpy_, old);
    std::erase_if(image_cursors_, [this](const auto& kv) { return kv.second != cursor_; });
  }
  image_cursors_[key] = c;
  return c;
}

// Windows hold their cursor one by one, so a change has to be defined on each existing top-level.
void X11Driver::x_set_pointer(const PointerImage& ptr) {
  pointer_ = ptr;
  cursor_ = cursor_for(ptr);
  for (auto& [h, t] : tops_) XDefineCursor(dpy_, t.xid, cursor_);
}

void X11Driver::x_beep(ULONG freq, ULONG ms) {
  // Pitch and length belong to the whole server: set ours, ring, put the
  // user's back.
  XKeyboardState old{};
  XGetKeyboardControl(dpy_, &old);
  XKeyboardControl kc{};
  kc.bell_pitch = static_cast<int>(freq);
  kc.bell_duration = static_cast<int>(ms);
  XChangeKeyboardControl(dpy_, KBBellPitch | KBBellDuration, &kc);
  // Percent 0 rings at the keyboard's base volume, which the mask above leaves alone.
  XBell(dpy_, 0);
  kc.bell_pitch = static_cast<int>(old.bell_pitch);
  kc.bell_duration = static_cast<int>(old.bell_duration);
  XChangeKeyboardControl(dpy_, KBBellPitch | KBBellDuration, &kc);
}

}  // namespace pm::drv::x11
