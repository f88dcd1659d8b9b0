// The program's entry point. The platform's start-up code (library pm_main)
// owns main(): it hands over the arguments as given, except that argv[0] is
// the program file's full DOS path (C:\...\lirvan).
#pragma once

int PmMain(int argc, char* argv[]);
