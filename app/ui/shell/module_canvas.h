// The canvas each working module shows in the workspace, made in one place for both modules.
#pragma once

#include "modules/module_registry.h"

class AppController;
class QWidget;

namespace ui {

// The canvas of `mode` (sequence or architecture), filling the workspace's canvas area: the timing
// canvas or the architecture editor's ArchView.
QWidget* makeModuleCanvas(AppController& controller, AppMode mode, QWidget* parent);

}  // namespace ui
