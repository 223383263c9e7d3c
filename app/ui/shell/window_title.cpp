// The window-title rule and the window channel, see window_title.h.
#include "ui/shell/window_title.h"

#include "method_codec.h"
#include "state/app_controller.h"

namespace ui {

QString windowTitleFor(const AppController& c) {
  const AppMode mode = c.appMode();
  if (mode == AppMode::home) return appModeLabel(mode);
  const std::optional<QString>& path = mode == AppMode::architecture ? c.archPath() : c.seqPath();
  const QString file = path ? AppController::_baseName(*path) : QStringLiteral("未命名文件");
  QString title = appModeLabel(mode) + QStringLiteral(" - ") + file;
  if (c.dirty()) title += QStringLiteral(" *");
  return title;
}

void WindowChannel::setTitle(const QString& title) const {
  if (messenger_ == nullptr || messenger_->send == nullptr) return;
  const vq::codec::Bytes message =
      vq::codec::encodeMethodCall({"setTitle", vq::codec::Value{title.toUtf8().toStdString()}});
  // Nobody waits for the answer: a title that did not arrive leaves the previous one standing.
  messenger_->send(
      messenger_->context, kName, message.data(), message.size(),
      [](const uint8_t*, size_t, void*) {}, nullptr);
}

}  // namespace ui
