// The Windows API as the runner sees it: the system's own headers on Windows, elsewhere our layer
// of the same calls on top of Qt.
#pragma once

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they build on.
#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>
#else
#include "win32/qt_win32.h"
#endif
