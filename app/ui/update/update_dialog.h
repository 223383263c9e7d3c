// The update dialog: the newer release with its notes, and on "立即更新" one update attempt
// (download, check, unpack, installer, end of the program) with its progress, stage and error.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "ui/kit/dialogs.h"
#include "update/update_service.h"

class AppController;
class QLabel;
class QPushButton;
class QTextEdit;
class TimerHandle;

namespace ui {

class UpdateIcon;

// The bar under the notes while an attempt runs: a share, or running back and forth when the
// share is not known.
class UpdateProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateProgressBar(QWidget* parent = nullptr);
  // A share 0…1, or nothing for the indeterminate bar.
  void setValue(std::optional<double> value);
  const std::optional<double>& value() const { return value_; }
  // The moving segment's position for the indeterminate bar, 0…1.
  void setPhase(double phase);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> value_ = 0.0;
  double phase_ = 0;
};

// "安装包：" and the package's name, with "（3.0 MB）" when the feed gave its size.
QString updatePackageLine(const UpdateInfo& info);
// The figures at the end of the stage row: "45% · 1.4 MB · 限速 320KB/s".
QString updateRateText(double progress, qint64 receivedBytes);

class UpdateDialog : public ScaledDialog {
  Q_OBJECT

 public:
  static constexpr int kDesignWidth = 620;
  static constexpr int kDesignHeight = 560;

  UpdateDialog(QWidget* context, AppController& controller, const UpdateInfo& info);
  // Drops the keep-awake request; an attempt still downloading stops at its next chunk.
  ~UpdateDialog() override;

  const UpdateInfo info;

  // One update attempt; "立即更新".
  void _start();
  // The install steps; `failed` hears of a failure, success ends the process.
  void _updateWindows(std::function<void(const UpdateFailure&)> failed);
  // The download's progress.
  void _onProgress(double fraction, qint64 receivedBytes);

  bool busy() const { return _busy; }
  bool cancelled() const { return *_cancelled; }
  bool isDone() const { return _done; }
  double progress() const { return _progress; }
  qint64 received() const { return _received; }
  const QString& stage() const { return _stage; }
  const std::optional<UpdateFailure>& error() const { return _error; }

 public slots:
  // Escape and the window's close button: nothing while an attempt runs.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Shows the state: buttons, progress, stage and error.
  void rebuild();
  void cancelDownload();

  AppController& controller_;
  bool _busy = false;
  // Shared with the attempt, which reads it after the dialog has gone.
  std::shared_ptr<bool> _cancelled = std::make_shared<bool>(false);
  bool _done = false;
  double _progress = -1;
  qint64 _received = 0;
  QString _stage;
  std::optional<UpdateFailure> _error;

  QWidget* progressArea_ = nullptr;
  UpdateProgressBar* bar_ = nullptr;
  QLabel* stageLabel_ = nullptr;
  QLabel* rateLabel_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QPushButton* updateButton_ = nullptr;
  std::unique_ptr<TimerHandle> sweep_;
};

// Shows the dialog for `info` through the dialog host and returns once it has closed.
void showUpdateDialog(QWidget* context, AppController& controller, const UpdateInfo& info);

}  // namespace ui
