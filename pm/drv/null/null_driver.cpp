// The headless driver: keeps what a display would show so that a debugger
// can look at it, and shows nothing.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "drv/driver.h"

namespace pm::drv {

namespace {

constexpr SIZEL kDefaultScreen{1024, 768};

// PM_SCREEN=WxH; anything else gives the default.
SIZEL screen_from_env() {
  const char* text = std::getenv("PM_SCREEN");
  if (text == nullptr) return kDefaultScreen;
  char* end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return kDefaultScreen;
  const char* h_text = end + 1;
  long h = std::strtol(h_text, &end, 10);
  if (end == h_text || *end != '\0') return kDefaultScreen;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return kDefaultScreen;
  return SIZEL{static_cast<LONG>(w), static_cast<LONG>(h)};
}

struct Top {
  TopDesc desc;
  RECTL rect{};
  std::string title;
};

class NullDriver final : public Driver {
 public:
  NullDriver() : screen_(screen_from_env()) {}

  const char* name() const override { return "null"; }

  SIZEL screen_size() override { return screen_; }

  void create_top(HWND hwnd, const TopDesc& desc, const RECTL& screen_rect) override {
    std::lock_guard lock(mutex_);
    Top& t = tops_[hwnd];
    t.desc = desc;
    t.rect = screen_rect;
  }

  void destroy_top(HWND hwnd) override {
    std::lock_guard lock(mutex_);
    tops_.erase(hwnd);
  }

  void place_top(HWND hwnd, const RECTL& screen_rect) override {
    std::lock_guard lock(mutex_);
    if (auto it = tops_.find(hwnd); it != tops_.end()) it->second.rect = screen_rect;
  }

  void show_top(HWND hwnd, const TopDesc& desc) override {
    std::lock_guard lock(mutex_);
    if (auto it = tops_.find(hwnd); it != tops_.end()) it->second.desc = desc;
  }

  // Stacking and activation belong to pm/win; there is no screen to reorder.
  void restack_top(HWND, HWND) override {}
  void activate_top(HWND) override {}
  void present(HWND, const Pixels&, const RECTL&) override {}

  void set_title(HWND hwnd, const std::string& title) override {
    std::lock_guard lock(mutex_);
    if (auto it = tops_.find(hwnd); it != tops_.end()) it->second.title = title;
  }

  void set_pointer(const PointerImage& ptr) override {
    std::lock_guard lock(mutex_);
    pointer_ = ptr;
  }

  // DosBeep has logged the tone already.
  void beep(ULONG, ULONG) override {}

  void clipboard_set(const std::string& text) override {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
    has_clipboard_ = true;
  }

  void clipboard_clear() override {
    std::lock_guard lock(mutex_);
    clipboard_.clear();
    has_clipboard_ = false;
  }

  bool clipboard_get(std::string& text) override {
    std::lock_guard lock(mutex_);
    if (!has_clipboard_) return false;
    text = clipboard_;
    return true;
  }

  void grab(HWND) override {}
  void ungrab() override {}

 private:
  const SIZEL screen_;
  std::mutex mutex_;
  std::map<HWND, Top> tops_;
  PointerImage pointer_;
  std::string clipboard_;
  bool has_clipboard_ = false;
};

}  // namespace

// Each call makes a new driver owned by the caller.
Driver* make_null_driver() {
  return new NullDriver;
}

}  // namespace pm::drv
