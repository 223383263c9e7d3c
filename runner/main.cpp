// Velquor's entry on systems without Windows: Qt's application object first, then the runner's
// Windows entry point over our Windows layer.
#include <QtWidgets/QApplication>

#include "win32/api.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWNORMAL);
}
