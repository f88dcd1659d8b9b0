// The platform's start-up code (pm_main) calls PmMain with the program's
// DOS path in argv[0]; the program's own entry point is LirvanMain.
#include "app/startup.h"
#include "pm/startup.h"

int PmMain(int argc, char* argv[]) { return LirvanMain(argc, argv); }
