// The Find Songs window's handles and flags: valid from its creation until it
// is destroyed, overwritten by the next one. The window, its menus and its
// results list belong to the main thread; the FindFiles thread only reads the
// handles, which do not change while a search runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "pm/os2def.h"

struct FindState {
  HWND frame;           // the Find frame
  HWND client;          // its client, class "Find File"
  HWND popup_menu;      // menu 100
  HWND action_bar;      // menu 110, the one the program works with
  HWND results_list;    // 1948
  char start_dir[260];  // without a trailing backslash
  // The letter of the drive chosen last ("%c"); outlives the window, for Save.
  char drive_letter[2];
  // Set when a search starts, cleared once "Search Complete." was answered.
  // Written and read on the main thread only.
  std::atomic<int32_t> search_running;
  // FindFiles threads alive (counted from before the start to their last
  // step), so a test can wait for the last one to end.
  std::atomic<int32_t> search_threads;
};

extern FindState g_find;
