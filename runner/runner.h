// The runner's entry point and what it prepares the process with: the console, the command line
// and the size of the first window.
#pragma once

#include <string>
#include <vector>

#include "win32/api.h"

// Gives a process started under a debugger a console of its own, and points the standard streams
// at it.
void AttachDebugConsole();

// The command-line arguments after the program name, in UTF-8.
std::vector<std::string> CollectCommandLineArguments();

// A wide string in UTF-8; empty for a null pointer or text that is not valid.
std::string WideToUtf8(const wchar_t* text);

// The main window's origin and size in logical pixels, for a screen of the given physical size
// and horizontal DPI (scale 1 for a DPI that is 0 or less).
struct WindowGeometry {
  int x;
  int y;
  int width;
  int height;
};
WindowGeometry InitialWindowGeometry(int dpi, int screenWidth, int screenHeight);
