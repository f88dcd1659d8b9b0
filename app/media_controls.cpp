#include "app/media_controls.h"

void StartMediaControls(HWND /*client*/) {}
void StopMediaControls() {}
