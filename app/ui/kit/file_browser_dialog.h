// The program's own file chooser: browses the local folders, lists the sub-folders and the files
// of one suffix, and hands back the full path of a typed or picked name.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "ui/kit/dialog_host.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/file_browser.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace ui {

class FileBrowserDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 760;
  static constexpr int kDesignHeight = 560;

  // `save`: save mode (true) or open mode; `suffix` with its dot, such as ".seq.json". The start
  // folder is settled before the dialog is first shown.
  FileBrowserDialog(QWidget* context, bool save, const QString& suffix,
                    const PickFileOptions& options = {});

  // The chosen path once the dialog has been confirmed; nothing otherwise.
  std::optional<QString> result() const { return result_; }

  // What the dialog shows, for the screens' tests.
  const QString& currentDir() const { return _dir; }
  const QList<FolderEntry>& entries() const { return entries_; }
  const std::optional<QString>& errorText() const { return error_; }
  const QStringList& roots() const { return roots_; }

  // The user's actions, as the buttons, chips and rows perform them.
  void goTo(const QString& dir);
  void goUp();
  void goToDesktop();
  void tapEntry(qsizetype index);
  void confirm();

 private:
  void list();
  QWidget* buildChips();

  const bool save_;
  const QString suffix_;
  ChooserPlaces places_;
  QStringList roots_;

  QString _dir;
  QLineEdit* _name;
  QList<FolderEntry> entries_;
  std::optional<QString> error_;
  std::optional<QString> result_;

  QLabel* pathLabel_;
  QStackedWidget* listStack_;
  QListWidget* list_;
  QLabel* errorLabel_;
};

}  // namespace ui
