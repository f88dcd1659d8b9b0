// Recording a playing stream into the NewMP3 directory, one file per track
// title. Everything here runs on the main thread.
#pragma once

#include <cstddef>

#include "pm/dosfile.h"
#include "pm/os2def.h"

inline constexpr char kSaveStreamText[] = "Save S~tream";
inline constexpr char kStopStreamText[] = "Stop S~tream";
inline constexpr char kSavingText[] = "Saving";

// Below this many free megabytes a new recording file is not started.
inline constexpr unsigned long long kLowSpaceLimitMb = 10;

// WM_COMMAND 1999 of the main client window: recording on or off.
void SaveStreamCommand(HWND client);

// Closes the file being written and starts the next one, named for the
// current title; stops everything when the disk is nearly full. Called by
// Save Stream and by the title poll when the title changes. FALSE when the
// disk was too full and playback has been stopped.
bool StartRecording(HWND hwnd);

// The file of a title: program_dir, "newmp3\", the title without the
// characters no file name can hold ("Dud" when none are left), ".mp3".
// A path that would pass 259 characters loses the end of the title part,
// on a whole UTF-8 character; FALSE (and out empty) when there is no
// program directory or not even one character of the title fits.
BOOL RecordingPath(PCSZ program_dir, PCSZ title, char* out, size_t size);

// Free megabytes of an allocation record, rounded down, for any disk size.
unsigned long long FreeMegabytes(const FSALLOCATE& fs);

// Whether the program directory's drive has less than limit_mb megabytes
// free. A drive that cannot be queried is told to the user (owner), one box
// at a time however many files start meanwhile, and counts as not low, so
// recording goes on.
bool LowSpace(HWND owner, unsigned long long limit_mb);

// Makes the drive of path (when it names one) the current drive and the
// rest of it the current directory. FALSE, after telling the user, only
// when the drive cannot be made current.
BOOL ChangeDriveDir(PCSZ path);
