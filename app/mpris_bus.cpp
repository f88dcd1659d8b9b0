// The program on the session bus: its names and texts, and the snapshot the
// main thread hands the platform's bus thread. The bus thread reads nothing
// of the program but the snapshot and the busy word.
#include <string>

#include "app/helpers.h"
#include "app/mpris.h"
#include "app/state.h"
#include "pm/mediabus.h"

namespace {

constexpr char kBusyText[] =
    "Lirvan is busy: a song is starting, a playlist is loading or a stream is being recorded";
constexpr char kEmptyText[] = "The playlist is empty";
constexpr char kUnsupportedText[] = "Lirvan cannot do this";
constexpr PCSZ kSchemes[] = {"file", "http", "https", nullptr};
constexpr PCSZ kMimeTypes[] = {"audio/mpeg", nullptr};

}  // namespace

void StoreMprisSnapshot(const MprisSnapshot& s) {
  PMMEDIASTATE state{};
  state.fPlaying = s.playing ? TRUE : FALSE;
  state.ulTrack = s.track;
  state.pszTitle = s.title.c_str();
  state.pszArtist = s.artist.c_str();
  state.pszUrl = s.url.c_str();
  state.llLengthUs = s.length_us;
  state.llPositionUs = s.playing && !s.stream ? s.position_us : 0;
  // The busy word is the platform's to read live; the rest of the rules
  // are as the popup menu last saw them.
  const MprisRules idle{false, s.recording, s.entries};
  state.fMayPlayNext = MprisMayPlayNext(idle) ? TRUE : FALSE;
  state.fNothingToPlay = s.entries <= 0 ? TRUE : FALSE;
  state.fMayOpen = MprisMayOpen(idle) ? TRUE : FALSE;
  state.pszDesktopEntry = s.desktop_entry.c_str();
  PmMediaUpdate(&state);
}

void StartMprisBus(HWND requests, unsigned long pid) {
  PMMEDIANAMES names{};
  names.pszName = kMprisName;
  names.pszIdentity = kMprisIdentity;
  names.pszDesktopEntry = kMprisDefaultDesktopEntry;
  names.apszUriSchemes = kSchemes;
  names.apszMimeTypes = kMimeTypes;
  names.pszBusyText = kBusyText;
  names.pszEmptyText = kEmptyText;
  names.pszUnsupportedText = kUnsupportedText;
  names.cchMaxPath = kPathSize;
  PmMediaPublish(&names, requests, static_cast<ULONG>(pid), &g_app.busy);
}

void StopMprisBus() {
  PmMediaWithdraw();
}
