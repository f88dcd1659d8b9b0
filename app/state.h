// The application state: the one record through which every part of the
// program reaches the main window and the others. Handles and paths are set
// on the main thread during start-up and only read afterwards; flags and
// counters are whole 32-bit words that one thread writes and others read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/shell.h"
#include "pm/win.h"

// Buffer sizes the program's texts live in.
inline constexpr int kPathSize = 260;         // 259 characters and the zero
inline constexpr int kLongPathSize = 261;     // engine path, last playlist path
inline constexpr int kPendingSongSize = 260;  // the song named on the command line
inline constexpr int kTimeTextSize = 12;      // "00:00"
inline constexpr int kTextSize = 261;         // current title, item text, message buffer

struct AppState {
  // Handles and system values.
  HAB hab;
  HMQ hmq;
  HWND frame;            // the main frame
  HWND client;           // its client window, class "Lirvan"
  HWND popup_menu;       // menu 500
  HWND playlist_box;     // 701
  HWND recall_list;      // 702
  HWND path_list;        // 703
  HWND display_list;     // 704
  HWND status_strip;     // 1024
  HWND status_field[5];  // 800 to 804
  PFNWP prev_playlist_proc;
  HPOINTER ptr_scan;  // pointer 11, shown during the tag scan
  HPOINTER ptr_busy;  // pointer 18
  HPOINTER ptr_list;  // pointer 852
  HOBJECT volume_object;
  SWCNTRL switch_entry;
  HSWITCH switch_handle;
  LONG menu_height;
  LONG screen_width;
  LONG screen_height;

  // Paths.
  char program_path[kPathSize];
  char program_dir[kPathSize];
  char profile_path[kPathSize];
  char engine_path[kLongPathSize];
  char last_playlist_path[kLongPathSize];
  char newmp3_dir[kPathSize];
  char pending_song[kPendingSongSize];

  // Shared flags and counters.
  std::atomic<int32_t> engine_started;
  std::atomic<int32_t> startup_finished;
  std::atomic<int32_t> busy;
  std::atomic<int32_t> stream;
  std::atomic<int32_t> no_advance;
  std::atomic<int32_t> remove_enable;
  std::atomic<int32_t> scan_stop;
  std::atomic<int32_t> search_running;
  std::atomic<int32_t> play_counter;
  std::atomic<int32_t> elapsed_seconds;
  std::atomic<int32_t> font_choice;  // 10 untested, 1 WarpSans installed, 0 not
  // Play and STTP threads alive now. Nothing waits for them at exit; a test
  // that starts the program again in one process waits for 0 first.
  std::atomic<int32_t> worker_threads;

  // Shared texts.
  char elapsed_text[kTimeTextSize];
  char total_time_text[kTimeTextSize];
  char current_title[kTextSize];
  char item_text[kTextSize];
  char message[kTextSize];
};

// Created zeroed at load, with the initial values the flags and texts need.
extern AppState g_app;

// The texts that play threads write and the main thread reads (the current
// title, the elapsed and total-time texts, the switch entry) are touched only
// under this lock. Hold it for copies only, never across a PM call that may
// wait for another thread.
std::mutex& SharedTextLock();

// Copies text into a shared field, cut to fit, under the lock.
template <size_t N>
void StoreSharedText(char (&field)[N], const char* text) {
  std::lock_guard<std::mutex> hold(SharedTextLock());
  size_t len = text != nullptr ? std::strlen(text) : 0;
  if (len >= N) len = N - 1;
  std::memcpy(field, text != nullptr ? text : "", len);
  field[len] = '\0';
}

// Copies a shared field out, cut to fit, under the lock.
template <size_t N, size_t M>
void LoadSharedText(const char (&field)[N], char (&out)[M]) {
  std::lock_guard<std::mutex> hold(SharedTextLock());
  size_t len = strnlen(field, N);
  if (len >= M) len = M - 1;
  std::memcpy(out, field, len);
  out[len] = '\0';
}

// Puts the record back to its load-time values (for tests that start the
// program more than once in one process).
void ResetAppState();
