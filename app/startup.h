// The program's entry point and the names it goes by.
#pragma once

// The application name of every setting and of the stored window position.
inline constexpr char kAppName[] = "Lirvan";
// The key of the main window's position in the user profile.
inline constexpr char kWindowPosKey[] = "Main";

// Runs the program: start-up, the message loop, the end. Always 0.
int LirvanMain(int argc, char* argv[]);
