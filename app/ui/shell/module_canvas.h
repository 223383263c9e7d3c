// The canvas each working module shows in the workspace, made in one place so that the timing
// canvas and the architecture editor take their place here when they exist.
#pragma once

#include "modules/module_registry.h"

class AppController;
class QWidget;

namespace ui {

// The canvas of `mode` (sequence or architecture), filling the workspace's canvas area: the timing
// canvas, and until the architecture editor exists the bare canvas colour in its module.
QWidget* makeModuleCanvas(AppController& controller, AppMode mode, QWidget* parent);

}  // namespace ui
