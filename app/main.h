// The application's entry point, called by the engine with the view to build the screens in.
#pragma once

#include "velquor_engine.h"

class QWidget;

namespace app {

// Builds the root of the application inside `view` and returns it (owned by `view`).
QWidget* buildRoot(QWidget* view, const VqAppMessenger* messenger);

}  // namespace app

extern "C" VQ_EXPORT int VelquorAppMain(const VqAppEntryArgs* args);
