// Selections: the CLIPBOARD we own and serve, and conversions we ask other
// programs for (clipboard text, dropped file lists). X thread.
#include <X11/Xatom.h>

#include <algorithm>

#include "dos/utf8.h"
#include "drv/x11/x11.h"

namespace pm::drv::x11 {

namespace {

// An owner that does not answer within this (real) time never will.
constexpr std::chrono::milliseconds kFetchTimeout(1000);

}  // namespace

int X11Driver::fetch_deadline(Atom property) {
  return add_timer(kFetchTimeout, [this, property] {
    for (size_t i = 0; i < fetches_.size(); ++i) {
      if (fetches_[i].property != property) continue;
      fetches_[i].timer = 0;
      fetch_finish(i, false);
      return;
    }
  });
}

void X11Driver::fetch(Atom selection, Atom target, Atom property, Time time, FetchDone done) {
  XDeleteProperty(dpy_, hidden_, property);
  XConvertSelection(dpy_, selection, target, property, hidden_, time);
  Fetch f;
  f.selection = selection;
  f.target = target;
  f.property = property;
  f.done = std::move(done);
  f.timer = fetch_deadline(property);
  fetches_.push_back(std::move(f));
}

void X11Driver::fetch_finish(size_t i, bool ok) {
  Fetch f = std::move(fetches_[i]);
  fetches_.erase(fetches_.begin() + static_cast<long>(i));
  if (f.timer != 0) cancel_timer(f.timer);
  XDeleteProperty(dpy_, hidden_, f.property);
  f.done(ok, f.type, std::move(f.data));
}

void X11Driver::on_selection_notify(const XSelectionEvent& ev) {
  if (ev.requestor != hidden_) return;
  for (size_t i = 0; i < fetches_.size(); ++i) {
    Fetch& f = fetches_[i];
    if (f.selection != ev.selection || f.target != ev.target || f.incr) continue;
    if (ev.property == None) {
      fetch_finish(i, false);
      return;
    }
    auto p = read_property(dpy_, hidden_, ev.property, true);
    if (!p) {
      fetch_finish(i, false);
      return;
    }
    if (p->type == a_.INCR) {
      debug("chunked transfer");
      // Deleting the property asked for the first chunk.
      f.incr = true;
      cancel_timer(f.timer);
      f.timer = fetch_deadline(f.property);
      return;
    }
    f.type = p->type;
    f.data = std::move(p->data);
    fetch_finish(i, true);
    return;
  }
}

bool X11Driver::on_fetch_property(const XPropertyEvent& ev) {
  if (ev.state != PropertyNewValue) return false;
  for (size_t i = 0; i < fetches_.size(); ++i) {
    Fetch& f = fetches_[i];
    if (f.property != ev.atom || !f.incr) continue;
    auto p = read_property(dpy_, hidden_, ev.atom, true);
    if (!p) {
      fetch_finish(i, false);
      return true;
    }
    if (p->items == 0) {
      fetch_finish(i, true);
      return true;
    }
    f.type = p->type;
    f.data += p->data;
    // Each chunk buys the owner another time-out.
    cancel_timer(f.timer);
    f.timer = fetch_deadline(f.property);
    return true;
  }
  return false;
}

// ---- The clipboard ------------------------------------------------------------

void X11Driver::x_clipboard_set(std::string text) {
  clip_text_ = std::move(text);
  clip_pending_ = true;
  clip_clearing_ = false;
  // Claiming a selection wants a real time stamp; an empty append to a
  // property of ours makes the server send one.
  XChangeProperty(dpy_, hidden_, a_.PM_TIMESTAMP, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
}

void X11Driver::x_clipboard_clear() {
  x_clipboard_set(std::string());
  clip_clearing_ = true;
}

void X11Driver::x_own_clipboard(Time t) {
  if (!clip_pending_) return;
  clip_pending_ = false;
  // No owner at all is an empty clipboard for every program.
  XSetSelectionOwner(dpy_, a_.CLIPBOARD, clip_clearing_ ? None : hidden_, t);
  clip_owned_ = !clip_clearing_ && XGetSelectionOwner(dpy_, a_.CLIPBOARD) == hidden_;
  clip_clearing_ = false;
  clip_time_ = t;
}

void X11Driver::x_clipboard_get(std::function<void(std::optional<std::string>)> reply) {
  if (clip_owned_ || clip_pending_) {
    reply(clip_text_);
    return;
  }
  clip_waiting_.push_back(std::move(reply));
  if (clip_waiting_.size() == 1) clip_start();  // one conversion at a time
}

void X11Driver::clip_answer(std::optional<std::string> text) {
  auto r = std::move(clip_waiting_.front());
  clip_waiting_.pop_front();
  r(std::move(text));
  if (!clip_waiting_.empty()) clip_start();
}

void X11Driver::clip_start() {
  if (clip_owned_ || clip_pending_) {
    clip_answer(clip_text_);
    return;
  }
  if (XGetSelectionOwner(dpy_, a_.CLIPBOARD) == None) {
    clip_answer(std::nullopt);
    return;
  }
  fetch(a_.CLIPBOARD, a_.UTF8_STRING, a_.PM_CLIP, CurrentTime,
        [this](bool ok, Atom type, std::string data) {
          if (ok) {
            clip_answer(text_from(type, std::move(data)));
            return;
          }
          // An older owner may only know Latin-1.
          fetch(a_.CLIPBOARD, XA_STRING, a_.PM_CLIP, CurrentTime,
                [this](bool ok2, Atom type2, std::string data2) {
                  if (ok2)
                    clip_answer(text_from(type2, std::move(data2)));
                  else
                    clip_answer(std::nullopt);
                });
        });
}

void X11Driver::on_selection_request(const XSelectionRequestEvent& ev) {
  XEvent reply{};
  XSelectionEvent& r = reply.xselection;
  r.type = SelectionNotify;
  r.requestor = ev.requestor;
  r.selection = ev.selection;
  r.target = ev.target;
  r.time = ev.time;
  r.property = None;
  Atom prop = ev.property != None ? ev.property : ev.target;
  bool ours = ev.selection == a_.CLIPBOARD && ev.owner == hidden_ && clip_owned_ &&
              (ev.time == CurrentTime || ev.time >= clip_time_);
  // Beyond one request the text would need INCR; no text of ours is that long.
  long max_bytes = std::max(XExtendedMaxRequestSize(dpy_), XMaxRequestSize(dpy_)) * 4 - 1024;
  // STRING only for a text that Latin-1 can hold; a UTF8_STRING must be
  // UTF-8, so bytes of an old tag go as what they show.
  std::optional<std::string> latin1 = ours ? latin1_of(clip_text_) : std::nullopt;
  if (ours) {
    if (ev.target == a_.TARGETS) {
      Atom targets[] = {a_.TARGETS, a_.TIMESTAMP, a_.UTF8_STRING, a_.TEXT, XA_STRING};
      XChangeProperty(dpy_, ev.requestor, prop, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), latin1 ? 5 : 4);
      r.property = prop;
    } else if (ev.target == a_.TIMESTAMP) {
      long t = static_cast<long>(clip_time_);
      XChangeProperty(dpy_, ev.requestor, prop, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&t), 1);
      r.property = prop;
    } else if (ev.target == a_.UTF8_STRING || ev.target == a_.TEXT ||
               (ev.target == XA_STRING && latin1)) {
      bool as_string = ev.target == XA_STRING;
      std::string data = as_string ? *latin1 : pm::dos::utf8::shown(clip_text_);
      if (static_cast<long>(data.size()) <= max_bytes) {
        XChangeProperty(dpy_, ev.requestor, prop, as_string ? XA_STRING : a_.UTF8_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        r.property = prop;
      }
    }
  }
  XSendEvent(dpy_, ev.requestor, False, NoEventMask, &reply);
}

void X11Driver::on_selection_clear(const XSelectionClearEvent& ev) {
  if (ev.selection != a_.CLIPBOARD || ev.window != hidden_) return;
  clip_owned_ = false;
  clip_text_.clear();
}

}  // namespace pm::drv::x11
