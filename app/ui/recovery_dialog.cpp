// The crash-recovery prompt and the restore, see recovery_dialog.h.
#include "ui/recovery_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/shell_widgets.h"
#include "ui/theme.h"

namespace ui {

// Asks what to recover after an unclean exit and loads the answer into the controller. The
// prompt's text is built first as a list of lines, which the dialog lays out by position. A button
// only records its choice and accepts the dialog; restoring is a separate step that takes the same
// recovery info and decodes either the snapshot or the backup text.
QString recoverySnapshotTime(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Positions matter to the dialog: 0 is the notice, 1 the time, 2 the file, and the closing
// question is last. With a backup there are five lines and its path is at 3; without one there are
// four, and 3 is already the question.
QStringList recoveryLines(const RecoveryInfo& info) {
  QStringList lines{
      QStringLiteral("上次运行没有正常退出，已找到自动保存的快照。"),
      QStringLiteral("快照时间：") + recoverySnapshotTime(info.updatedAt),
      QStringLiteral("原始文件：") + info.projectPath.value_or(QStringLiteral("（未保存到文件）")),
  };
  if (info.backupText && info.backupPath) lines << QStringLiteral(".bak 备份：") + *info.backupPath;
  lines << QStringLiteral("请选择要恢复的内容：");
  return lines;
}

namespace {

QLabel* bodyLine(const QString& text, double px, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(shellFont(px));
  label->setWordWrap(false);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Any `kind` other than filled or outlined gets the plain text style.
QString buttonStyle(const Tokens& t, const QString& kind) {
  const QString rgba = QStringLiteral("rgba(%1,%2,%3,%4)");
  const auto css = [&](quint32 argb, double opacity = 1.0) {
    // Multiplies the colour's own alpha instead of replacing it: at 0.08 an opaque accent becomes
    // 8 % opaque, a half-transparent one 4 %.
    const QColor c = withOpacity(argb, toQColor(argb).alphaF() * opacity);
    return rgba.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
  };
  if (kind == QStringLiteral("filled"))
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none;"
               " border-radius: 8px; padding: 8px 16px; font-weight: 600; }"
               "QPushButton:hover { background: %3; }")
        .arg(css(t.accent), css(t.onAccent), css(t.accent, 0.85));
  // The 7px padding plus the 1px border gives the same 8px above and below as the borderless
  // styles, so the buttons line up in height.
  if (kind == QStringLiteral("outlined"))
    return QStringLiteral(
               "QPushButton { background: transparent; color: %1;"
               " border: 1px solid %2; border-radius: 8px; padding: 7px 14px; }"
               "QPushButton:hover { background: %3; }")
        .arg(css(t.accent), css(t.borderStrong), css(t.accent, 0.08));
  return QStringLiteral(
             "QPushButton { background: transparent; color: %1; border: none;"
             " border-radius: 8px; padding: 8px 12px; }"
             "QPushButton:hover { background: %2; }")
      .arg(css(t.accent), css(t.accent, 0.08));
}

}  // namespace

// The parent is the window around `context`, not the widget itself; a null `context` gives a
// dialog without a parent.
RecoveryDialog::RecoveryDialog(QWidget* context, const RecoveryInfo& info)
    : QDialog(context ? context->window() : nullptr) {
  setObjectName(QStringLiteral("recoveryDialog"));
  setWindowTitle(QStringLiteral("检测到未正常退出的会话"));
  setModal(true);
  const Tokens& t = tok(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(0);
  auto* title = new QLabel(windowTitle(), this);
  title->setFont(shellFont(16, QFont::Bold));
  layout->addWidget(title);
  layout->addSpacing(14);

  auto* body = new QWidget(this);
  // With the 24px margins on both sides the dialog is at least 508px wide.
  body->setFixedWidth(460);
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  const QStringList texts = recoveryLines(info);
  // Must stay the same condition as in `recoveryLines`: if it held while the backup line was
  // missing, index 3 would show the closing question twice.
  const bool withBackup = info.backupText.has_value() && info.backupPath.has_value();
  lines->addWidget(bodyLine(texts[0], 13, body));
  lines->addSpacing(8);
  lines->addWidget(bodyLine(texts[1], 13, body));
  lines->addWidget(bodyLine(texts[2], 13, body));
  if (withBackup) lines->addWidget(bodyLine(texts[3], 11, body));
  lines->addSpacing(16);
  lines->addWidget(bodyLine(texts.last(), 13, body));
  layout->addWidget(body);
  layout->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* ignore = new QPushButton(QStringLiteral("忽略并删除快照"), this);
  ignore->setObjectName(QStringLiteral("ignore"));
  ignore->setStyleSheet(buttonStyle(t, QStringLiteral("text")));
  // Push buttons in a QDialog are auto-default, so a focused one would take Enter. Turning that
  // off keeps Enter on the restore button even while this one has the focus.
  ignore->setAutoDefault(false);
  connect(ignore, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::ignore); });
  buttons->addWidget(ignore);
  if (withBackup) {
    auto* backup = new QPushButton(QStringLiteral("从 .bak 恢复"), this);
    backup->setObjectName(QStringLiteral("restoreBackup"));
    backup->setStyleSheet(buttonStyle(t, QStringLiteral("outlined")));
    backup->setAutoDefault(false);
    connect(backup, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::restoreBackup); });
    buttons->addWidget(backup);
  }
  auto* restore = new QPushButton(QStringLiteral("恢复自动快照"), this);
  restore->setObjectName(QStringLiteral("restoreSnapshot"));
  restore->setStyleSheet(buttonStyle(t, QStringLiteral("filled")));
  // The emphasised choice is also the one Enter takes.
  restore->setDefault(true);
  connect(restore, &QPushButton::clicked, this,
          [this] { choose(RecoveryChoice::restoreSnapshot); });
  buttons->addWidget(restore);
  layout->addLayout(buttons);
  // Runs after the last button is created, since it styles those it finds among the children.
  for (auto* b : findChildren<QPushButton*>()) {
    b->setFont(shellFont(13, b == restore ? QFont::DemiBold : QFont::Normal));
    b->setCursor(Qt::PointingHandCursor);
  }
  // The ignore button was created first and would otherwise be the first tab stop.
  restore->setFocus();
}

void RecoveryDialog::choose(RecoveryChoice choice) {
  // Stored before `accept`, which ends the dialog and lets its caller read the choice.
  choice_ = choice;
  accept();
}

void restoreRecovery(AppController& controller, const RecoveryInfo& info, bool fromBackup) {
  controller.setAppMode(AppMode::sequence);
  // Asking for the backup when there is no backup text falls back to the snapshot.
  const QString& text = fromBackup && info.backupText ? *info.backupText : info.snapshotText;
  const Project project = Project::decode(text);
  // Marked dirty because the restored content has not been saved. The path is the original
  // project's even when the text came from the backup, and stays empty for a project never saved
  // to a file.
  controller.loadProject(project, {.dirty = true, .path = info.projectPath});
  controller.setStatus(QStringLiteral("已恢复未保存的会话"));
}

}  // namespace ui
