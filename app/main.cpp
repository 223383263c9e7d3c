// The application's entry point and its root widget.
#include "main.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <exception>

namespace app {

QWidget* buildRoot(QWidget* view, const VqAppMessenger* messenger) {
  (void)messenger;  // the window title travels over it once the shell sends one
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* root = new QWidget(view);
  root->setObjectName(QStringLiteral("appRoot"));
  layout->addWidget(root);
  return root;
}

}  // namespace app

extern "C" int VelquorAppMain(const VqAppEntryArgs* args) {
  // The command-line arguments are handed over but the application reads none of them.
  if (args == nullptr || args->struct_size < sizeof(VqAppEntryArgs) || args->view == nullptr)
    return 1;
  try {
    app::buildRoot(static_cast<QWidget*>(args->view), args->messenger);
  } catch (const std::exception& e) {
    // Nothing may cross back into the engine; it reports the failed start.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
