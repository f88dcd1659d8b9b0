// Drags of files from other programs over our windows. A driver reports
// only what the pointer does with the drag (entered, moved, left, dropped)
// and hears back whether a drop is allowed; the conversation with our
// windows (DM_DRAGOVER, DM_DRAGLEAVE, DM_DROP) and the DRAGINFO they read
// are the same on every driver, the null one included.
#pragma once

#include <string>
#include <vector>

#include "pm/drag.h"

namespace pm::win {

// One drag. Its calls send messages, so they come without the window lock,
// from a thread that owns no windows or from the windows' own thread, and
// from one thread at a time.
class FileDrag {
 public:
  // The drag entered with these native paths: one DRAGITEM each, container =
  // the DOS directory with its final backslash, source = the name.
  explicit FileDrag(const std::vector<std::string>& native_paths);
  // Ends the drag without a word to any window; its DRAGINFO stays readable
  // for a few more drags (see pm/drag.h), then fails.
  ~FileDrag();
  FileDrag(const FileDrag&) = delete;
  FileDrag& operator=(const FileDrag&) = delete;

  // The pointer is at `screen` (PM screen coordinates) over our top-level
  // `top`, or over whichever window of ours lies there when top is 0. A
  // window the drag moved away from gets DM_DRAGLEAVE; the window there gets
  // DM_DRAGOVER. Its DOR_* answer, or -1 when no window of ours is there.
  LONG over(POINTL screen, HWND top = 0);
  bool allowed() const { return answer_ == DOR_DROP; }

  // The drag left our windows: DM_DRAGLEAVE to the window asked last.
  void leave();

  // Dropped: DM_DROP to the window asked last when its answer was DOR_DROP
  // (true), else DM_DRAGLEAVE to it (false). Later calls do nothing.
  bool drop();

  PDRAGINFO info() const { return info_; }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  PDRAGINFO info_ = nullptr;
  HWND last_ = 0;
  LONG answer_ = -1;
  bool done_ = false;
};

}  // namespace pm::win
