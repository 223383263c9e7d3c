// What our Windows layer offers beyond the Windows calls: the widgets and screens behind its
// handles, for the engine built on the same Qt, and the stand-ins that tests set and read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/qt_win32.h"

class QScreen;
class QWidget;

namespace win32 {

// The widget behind a window handle; null for a handle that is not (or no longer) a window.
QWidget* widgetFor(HWND window);
// The handle of a widget. A widget that the layer did not create gets one on first use and keeps
// it until the widget goes.
HWND handleFor(QWidget* widget);

// Monitors are Qt's screens.
QScreen* screenFor(HMONITOR monitor);
HMONITOR monitorFor(QScreen* screen);
// A screen's DPI as Windows counts it, 96 meaning 100 %: its logical DPI times its pixel ratio.
int dpiOf(const QScreen* screen);

}  // namespace win32

// The parts of the system that have no counterpart here hold their values in memory; tests set
// them and read back what the program did with them.
namespace win32::stand_in {

// The registry: values under a root key, a subkey path and a value name (compared without case).
void setRegistryDword(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD value);
void setRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& name,
                       const std::wstring& value);
void removeRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& name);

// The bytes a window attribute was last set to with DwmSetWindowAttribute; none when never set.
std::optional<std::vector<BYTE>> windowAttribute(HWND window, DWORD attribute);

// The command line GetCommandLineW returns; none for the one built from the process's arguments.
void setCommandLine(std::optional<std::wstring> commandLine);

// Whether AttachConsole finds a parent console (the process's inherited standard streams: yes by
// default), whether a debugger is present (none: the process's tracer decides), and the device
// "CONOUT$" opens once AllocConsole has made a console (the controlling terminal by default; an
// empty path makes AllocConsole fail).
void setParentConsole(bool present);
void setDebuggerPresent(std::optional<bool> present);
void setConsoleDevice(std::optional<std::string> path);

}  // namespace win32::stand_in
