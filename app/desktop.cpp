/*
 * Looks up, creates and opens desktop objects through the Workplace Shell, with message boxes when
 * something the user chose cannot be done. The handle from EnsureVolumeObject is kept in
 * g_app.volume_object, which must be set before OpenVolumeObject uses it. OfferProgramObject
 * builds its setup string in two heap buffers, while OpenNewMp3Folder builds its error text in the
 * shared g_app.message.
 */
#include "app/desktop.h"

#include <cstring>
#include <initializer_list>

#include "app/helpers.h"
#include "app/state.h"
#include "pm/dlg.h"
#include "pm/shell.h"
#include "pm/win.h"

namespace {

constexpr char kProgramClass[] = "WPProgram";
constexpr char kDesktopLocation[] = "<WP_DESKTOP>";
constexpr char kVolumeId[] = "<MVC>";
constexpr char kVolumeSetup[] =
    "NOTVISIBLE=YES;EXENAME=?:\\MMOS2\\AMPM.EXE;PROGTYPE=PM;CCVIEW=NO;OBJECTID=<MVC>";
constexpr char kOpenFolderSetup[] = "OPEN=DEFAULT;ALWAYSSORT=YES";
constexpr size_t kObjectIdSize = 100;
constexpr size_t kSetupSize = 255;

void ErrorBox(HWND owner, PCSZ text) {
  WinMessageBox(HWND_DESKTOP, owner, text, "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE);
}

// Joins the parts into out; FALSE when they do not fit whole, for an
// object made from a cut path would start some other program.
bool JoinAll(char* out, size_t size, std::initializer_list<PCSZ> parts) {
  size_t len = 0;
  for (PCSZ part : parts) {
    const size_t n = std::strlen(part);
    // len stays below size, so size - len cannot wrap and a byte is left for the final zero: with
    // size 100 and len 4, a part of 95 bytes fits and one of 96 does not.
    if (n >= size - len) {
      out[0] = '\0';
      return false;
    }
    std::memcpy(out + len, part, n);
    len += n;
  }
  out[len] = '\0';
  return true;
}

}  // namespace

HOBJECT EnsureVolumeObject() {
  HOBJECT object = WinQueryObject(kVolumeId);
  if (object == 0)
    object = WinCreateObject(kProgramClass, "Lirvan", kVolumeSetup, kDesktopLocation,
                             CO_REPLACEIFEXISTS);
  return object;
}

void OpenVolumeObject(HWND owner) {
  if (!WinSetObjectData(g_app.volume_object, "OPEN=DEFAULT"))
    ErrorBox(owner, "Volume Control Object");
}

void OfferProgramObject(PCSZ program_path, PCSZ title) {
  auto* object_id = static_cast<char*>(ReportingAlloc(kObjectIdSize));
  auto* setup = static_cast<char*>(ReportingAlloc(kSetupSize));
  // ReportingAlloc has already told the user; if only one block was obtained, it must still be
  // freed.
  if (object_id == nullptr || setup == nullptr) {
    ReportingRelease(object_id);
    ReportingRelease(setup);
    return;
  }
  // The id must be complete first, because the setup string embeds it; && skips the second join
  // when the first fails. The title "Lirvan" gives "<WP_Lirvan>", the same id each time, so a
  // second yes replaces the icon.
  const bool fits = JoinAll(object_id, kObjectIdSize, {"<WP_", title, ">"}) &&
                    JoinAll(setup, kSetupSize,
                            {"PROGTYPE=PM", ";EXENAME=", program_path, ";OBJECTID=", object_id,
                             ";ASSOCFILTER=*.MP3", ";STARTUPDIR="});
  if (!fits) {
    ErrorBox(HWND_DESKTOP, "The program's path is too long for a desktop icon.");
  } else if (WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Create Desktop Icon ?", title, 0,
                           MB_YESNO | MB_QUERY | MB_MOVEABLE) == MBID_YES) {
    if (WinCreateObject(kProgramClass, title, setup, kDesktopLocation, CO_REPLACEIFEXISTS) == 0)
      ErrorBox(HWND_DESKTOP, "WinCreateObject error:");
  }
  ReportingRelease(object_id);
  ReportingRelease(setup);
}

void OpenNewMp3Folder(HWND owner) {
  const HOBJECT folder = WinQueryObject(g_app.newmp3_dir);
  if (folder != 0) {
    // Twice, as the desktop needs it to come forward sorted.
    WinSetObjectData(folder, kOpenFolderSetup);
    WinSetObjectData(folder, kOpenFolderSetup);
    return;
  }
  // A long path is cut to the message buffer, on a whole character.
  constexpr char kPrefix[] = "Error accessing: ";
  std::memcpy(g_app.message, kPrefix, sizeof kPrefix);
  // sizeof kPrefix is 18 with its zero, so room already leaves a byte for the ending zero after
  // the 17 characters and the path.
  const size_t room = sizeof g_app.message - sizeof kPrefix;
  const size_t n = Utf8FitLength(g_app.newmp3_dir, room);
  std::memcpy(g_app.message + sizeof kPrefix - 1, g_app.newmp3_dir, n);
  g_app.message[sizeof kPrefix - 1 + n] = '\0';
  ErrorBox(owner, g_app.message);
}
