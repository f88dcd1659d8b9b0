#include "finder/find_songs.h"

void OpenFindSongs(HWND /*client*/) {}
