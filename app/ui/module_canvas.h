// The canvas each working module shows in the workspace, made in one place so that the timing
// canvas and the architecture editor take their place here when they exist.
#pragma once

#include "modules/module_registry.h"

class AppController;
class QWidget;

namespace ui {

// The canvas of `mode` (sequence or architecture), filling the workspace's canvas area. Until a
// module's canvas exists the area shows the bare canvas colour.
QWidget* makeModuleCanvas(AppController& controller, AppMode mode, QWidget* parent);

}  // namespace ui
