// The main window's title: the rule that derives it from the controller, and the window channel
// that carries it to the runner.
#pragma once

#include <QString>

#include "velquor_engine.h"

class AppController;

namespace ui {

// "ZQV岚朴" at home; else the module's label, " - ", the document's file name ("未命名文件"
// without a path) and " *" while the document has unsaved changes.
QString windowTitleFor(const AppController& controller);

// The application's end of the channel "orbaline/window".
class WindowChannel {
 public:
  static constexpr char kName[] = "orbaline/window";

  // Without a messenger (no runner) every call does nothing.
  explicit WindowChannel(const VqAppMessenger* messenger) : messenger_(messenger) {}

  // Sends "setTitle" and returns at once; the answer, and any failure, are ignored.
  void setTitle(const QString& title) const;

 private:
  const VqAppMessenger* messenger_;
};

}  // namespace ui
