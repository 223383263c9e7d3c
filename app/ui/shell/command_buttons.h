// The toolbar's export button and update button, the export menu's popup, and the glyphs the
// export entries show.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QMenu>
#include <QString>
#include <optional>

#include "ui/kit/dialog_host.h"

class QPainter;

namespace ui {

// The export entries' glyphs (code, image_outlined, architecture, ios_share), then the
// workspace's. Returns false and draws nothing for a name none of them knows.
bool paintCommandGlyph(QPainter& painter, const QRectF& box, const QString& name,
                       const QColor& color);

// "导出" with a share glyph and a drop-down arrow, white on the second accent colour.
class ExportButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ExportButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The update buttons' tooltip for the release the feed tagged `version` (nothing: "检查更新").
// The tag comes from the server, and a tooltip that looks like markup is drawn as markup: such a
// text is handed over escaped, so that it shows as the characters it is.
QString updateToolTip(const std::optional<QString>& version);

// The update glyph as a plain toolbar button; while a newer release is pending it carries a
// small dot in the danger colour at its top-left corner.
class UpdateButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit UpdateButton(QWidget* parent = nullptr);
  bool badge() const { return badge_; }
  // Nothing: "检查更新"; a version: the badge and "发现新版本 v" with the version.
  void setPendingVersion(const std::optional<QString>& version);
  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool badge_ = false;
};

// The export menu's popup on the card colour: one row 46 high per entry, a glyph in the accent
// colour beside the title and its subtitle. After it closes, key() is the chosen entry's key.
class ExportMenu : public QMenu {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 46;
  static constexpr int kWidth = 300;

  ExportMenu(QWidget* parent, const QList<ExportMenuEntry>& entries);
  const std::optional<QString>& key() const { return key_; }

 private:
  std::optional<QString> key_;
};

}  // namespace ui
