// The crash-recovery prompt and the restore, see recovery_dialog.h.
#include "ui/shell/recovery_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/app_controller.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_widgets.h"
#include "ui/kit/theme.h"

namespace ui {

QString recoverySnapshotTime(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString recoveryTitle(const RecoveryInfo& info) {
  return info.closedNormally ? QStringLiteral("检测到上次未保存的修改")
                             : QStringLiteral("检测到未正常退出的会话");
}

QStringList recoveryLines(const RecoveryInfo& info) {
  // A window closed with its changes unsaved is no crash, and is not called one.
  const std::optional<QString>& file = info.architecture ? info.archPath : info.projectPath;
  QStringList lines{
      info.closedNormally ? QStringLiteral("上次关闭时还有未保存的修改，已找到自动保存的快照。")
                          : QStringLiteral("上次运行没有正常退出，已找到自动保存的快照。"),
      QStringLiteral("快照时间：") + recoverySnapshotTime(info.updatedAt),
      QStringLiteral("原始文件：") + file.value_or(QStringLiteral("（未保存到文件）")),
  };
  const bool withBackup = info.backupText && info.backupPath;
  if (withBackup) lines << QStringLiteral(".bak 备份：") + *info.backupPath;
  if (const QString newer = recoveryNewerLine(info); !newer.isEmpty()) lines << newer;
  if (const QString notShown = recoveryNotShownLine(info); !notShown.isEmpty()) lines << notShown;
  lines << QStringLiteral("请选择要恢复的内容：");
  // What each button brings back, so that the question lists its answers.
  if (info.restoreNotShown)
    lines << QStringLiteral("· 以条形视图恢复：同一快照，在时序图的条形视图中打开");
  lines << QStringLiteral("· 恢复自动快照：上次运行最后自动保存的内容（%1）")
               .arg(recoverySnapshotTime(info.updatedAt));
  if (withBackup) lines << QStringLiteral("· 从 .bak 恢复：上一次保存之前的文件内容");
  return lines;
}

QString recoveryNotShownLine(const RecoveryInfo& info) {
  if (!info.restoreNotShown) return {};
  return QStringLiteral("上次恢复这个快照后，程序没能把它显示出来（可能卡住或被关闭）。");
}

QString recoveryNewerLine(const RecoveryInfo& info) {
  if (!info.documentTime) return {};
  const QString saved = recoverySnapshotTime(*info.documentTime);
  // In whole seconds, as both times are shown. A snapshot that our own later save made stale is
  // never offered (Storage::checkRecovery); a document newer than the snapshot was written by
  // someone else, or its disk's clock runs ahead, and the user decides.
  if (info.documentTime->toSecsSinceEpoch() <= info.updatedAt.toSecsSinceEpoch())
    return QStringLiteral("快照比原始文件新（原始文件保存于 %1）").arg(saved);
  return QStringLiteral("原始文件比快照新（原始文件保存于 %1），恢复快照会替换文件中较新的内容")
      .arg(saved);
}

namespace {

QLabel* bodyLine(const QString& text, double px, quint32 color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(pixelFont(px));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
  label->setWordWrap(false);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The middle choice: an outlined button between the plain and the filled one.
QPushButton* outlinedButton(const QString& text, QWidget* parent) {
  const Tokens& t = tok(parent);
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(pixelFont(13, QFont::Medium));
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: transparent; color: %1;"
                     " border: 1px solid %2; border-radius: 8px;"
                     " padding: 6px 14px; }"
                     "QPushButton:hover { background: %3; }")
          .arg(cssColor(t.accent), cssColor(t.borderStrong), cssColor(t.accent, 0.10)));
  return button;
}

}  // namespace

RecoveryDialog::RecoveryDialog(QWidget* context, const RecoveryInfo& info)
    : QDialog(context ? context->window() : nullptr) {
  setObjectName(QStringLiteral("recoveryDialog"));
  setWindowTitle(recoveryTitle(info));
  setModal(true);
  styleDialog(this);
  const Tokens& t = tok(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 14);
  layout->setSpacing(14);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(dialogTitleLabel(windowTitle(), this));

  auto* body = new QWidget(this);
  body->setFixedWidth(460);
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(3);
  const QStringList texts = recoveryLines(info);
  const bool withBackup = info.backupText.has_value() && info.backupPath.has_value();
  const QString newer = recoveryNewerLine(info);
  const QString notShown = recoveryNotShownLine(info);
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString& text = texts[i];
    if (i == 0) {
      lines->addWidget(bodyLine(text, 13, t.text, body));
      lines->addSpacing(6);
    } else if (withBackup && i == 3) {
      lines->addWidget(bodyLine(text, 11, t.textMuted, body));
    } else if (!newer.isEmpty() && text == newer) {
      const bool documentNewer = !newer.startsWith(QStringLiteral("快照比"));
      lines->addWidget(bodyLine(text, 13, documentNewer ? t.danger : t.textSecondary, body));
    } else if (!notShown.isEmpty() && text == notShown) {
      lines->addWidget(bodyLine(text, 13, t.danger, body));
    } else if (text == QStringLiteral("请选择要恢复的内容：")) {
      lines->addSpacing(14);
      lines->addWidget(bodyLine(text, 13, t.text, body));
    } else if (text.startsWith(QStringLiteral("· "))) {
      lines->addWidget(bodyLine(text, 12, t.textSecondary, body));
    } else {
      lines->addWidget(bodyLine(text, 13, t.textSecondary, body));
    }
  }
  layout->addWidget(body);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* ignore = textButton(QStringLiteral("忽略并删除快照"), this);
  ignore->setObjectName(QStringLiteral("ignore"));
  connect(ignore, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::ignore); });
  buttons->addWidget(ignore);
  if (withBackup) {
    auto* backup = outlinedButton(QStringLiteral("从 .bak 恢复"), this);
    backup->setObjectName(QStringLiteral("restoreBackup"));
    connect(backup, &QPushButton::clicked, this, [this] { choose(RecoveryChoice::restoreBackup); });
    buttons->addWidget(backup);
  }
  // After a restore that was never shown, the way that cannot hang is the emphasised one, and the
  // plain restore stays on offer beside it.
  QPushButton* restore = info.restoreNotShown ? outlinedButton(QStringLiteral("恢复自动快照"), this)
                                              : filledButton(QStringLiteral("恢复自动快照"), this);
  restore->setObjectName(QStringLiteral("restoreSnapshot"));
  connect(restore, &QPushButton::clicked, this,
          [this] { choose(RecoveryChoice::restoreSnapshot); });
  buttons->addWidget(restore);
  QPushButton* emphasised = restore;
  if (info.restoreNotShown) {
    auto* safe = filledButton(QStringLiteral("以条形视图恢复"), this);
    safe->setObjectName(QStringLiteral("restoreInBarView"));
    connect(safe, &QPushButton::clicked, this,
            [this] { choose(RecoveryChoice::restoreInBarView); });
    buttons->addWidget(safe);
    emphasised = safe;
  }
  // The emphasised choice is also the one Enter takes.
  emphasised->setDefault(true);
  layout->addLayout(buttons);
  emphasised->setFocus();
}

void RecoveryDialog::choose(RecoveryChoice choice) {
  choice_ = choice;
  accept();
}

void restoreRecovery(AppController& controller, const RecoveryInfo& info, RestoreWay way) {
  if (way == RestoreWay::snapshotInBarView) {
    // The view that never waits on anything to draw: the timing module's bars, whatever the run
    // showed last. A diagram comes along as the project's part, with its file, and is shown
    // when the user goes to it.
    controller.setAppMode(AppMode::sequence);
    Project project = Project::decode(info.snapshotText);
    project = project.copyWith({.viewState = project.viewState.copyWith({.mode = ViewMode::bar})});
    controller.loadProject(project, {.dirty = true,
                                     .path = info.projectPath,
                                     .archPath = info.architecture ? info.archPath : std::nullopt});
    controller.setStatus(QStringLiteral("已用条形视图恢复未保存的会话"));
    return;
  }
  const bool fromBackup = way == RestoreWay::backup;
  if (info.architecture) {
    // The diagram comes back where it was drawn, on its canvas, with its own file; the timing
    // chart of the snapshot comes along as the rest of the project.
    controller.setAppMode(AppMode::architecture);
    Project project = Project::decode(info.snapshotText);
    if (fromBackup && info.backupText)
      project = project.copyWith({.arch = ArchDoc::decode(*info.backupText)});
    controller.loadProject(project,
                           {.dirty = true, .path = info.projectPath, .archPath = info.archPath});
    controller.setStatus(QStringLiteral("已恢复未保存的会话"));
    return;
  }
  controller.setAppMode(AppMode::sequence);
  const QString& text = fromBackup && info.backupText ? *info.backupText : info.snapshotText;
  const Project project = Project::decode(text);
  controller.loadProject(project, {.dirty = true, .path = info.projectPath});
  controller.setStatus(QStringLiteral("已恢复未保存的会话"));
}

}  // namespace ui
