// AiGenerateDialog: the dialog in which a machine process described in words becomes a timing
// chart (or changes the open one) through the chat-completions client: key, model, reasoning
// effort, mode and description, the running generation's progress, cancel, and errors in place.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "ai/ai_client.h"
#include "ui/kit/dialogs.h"

class AppController;
class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TimerHandle;

namespace ui {

class ChoiceBox;

class AiGenerateDialog : public ScaledDialog {
 public:
  static constexpr int kDesignWidth = 880;
  static constexpr int kDesignHeight = 620;
  static const QString kExample;

  // The program talks to the service; the tests hand in a server of their own. Timers run on the
  // endpoint's scheduler, the controller's when it names none.
  AiGenerateDialog(QWidget* context, AppController& controller, const AiEndpoint& endpoint = {});
  ~AiGenerateDialog() override;

  // The last key used in this run of the program: in memory only, never in a file, a document
  // or a setting, so a new dialog starts with it and a new run with an empty key.
  static QString& _sessionApiKey();

  // "生成": starts a generation with the settings as they are now.
  void _generate();
  // "取消生成": cancels the running generation, which then ends as "已取消".
  void _cancel();
  // A selectable chip of the mode row ("new", "modify") and of the effort row ("high", "max").
  QPushButton* _modeChip(const QString& label, const QString& value);
  QPushButton* _effortChip(const QString& label, const QString& value);

  // Closing it any way while a generation runs cancels that generation: its late result must
  // never replace a document the user went on editing.
  void done(int result) override;

  // State, for the screen and the tests.
  bool busy() const { return _busy; }
  const std::optional<QString>& error() const { return _error; }
  const QString& mode() const { return _mode; }
  const QString& effort() const { return _effort; }
  const QString& model() const { return _model; }
  bool obscure() const { return _obscure; }
  int elapsed() const { return _elapsed; }
  int attempt() const { return _attempt; }
  int reasoningChars() const { return _reasoningChars; }
  int contentChars() const { return _contentChars; }

  // What the user touches and reads.
  QLineEdit* keyField() const { return _key; }
  QAction* eyeAction() const { return eye_; }
  QPlainTextEdit* promptField() const { return _prompt; }
  ChoiceBox* modelBox() const { return modelBox_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* cancelButton() const { return close_; }
  QPushButton* exampleButton() const { return example_; }
  QPushButton* modeChip(const QString& value) const;
  QPushButton* effortChip(const QString& value) const;
  QLabel* errorBox() const { return errorBox_; }
  QWidget* progressBox() const { return progressBox_; }
  QString progressText() const;
  QString countsText() const;
  QString modeNote() const;

 private:
  QWidget* buildHeader();
  QWidget* buildBody();
  QWidget* buildFooter();
  void toggleObscure();
  void setMode(const QString& mode);
  void setEffort(const QString& effort);
  void progressed(const AiProgress& progress);
  void ended(const std::shared_ptr<AiCancelToken>& token, const AiOutcome& outcome);
  void stopTimers();
  // Redraws every part from the state.
  void refresh();
  void refreshProgress();

  AppController& controller_;
  AiEndpoint endpoint_;

  QLineEdit* _key = nullptr;
  QPlainTextEdit* _prompt = nullptr;
  QString _model = QStringLiteral("deepseek-chat");
  QString _effort = QStringLiteral("high");
  bool _obscure = true;
  bool _busy = false;
  std::optional<QString> _error;
  QString _mode = QStringLiteral("new");
  QString generationMode_;  // the mode the running (or last) generation started with
  std::shared_ptr<AiCancelToken> _token;
  std::unique_ptr<TimerHandle> _timer;    // the 1-second elapsed-time timer
  std::unique_ptr<TimerHandle> spinner_;  // turns the spinner and the progress bar
  int _elapsed = 0;
  int _reasoningChars = 0;
  int _contentChars = 0;
  int _attempt = 0;

  QAction* eye_ = nullptr;
  ChoiceBox* modelBox_ = nullptr;
  QList<std::pair<QString, QPushButton*>> modeChips_;
  QList<std::pair<QString, QPushButton*>> effortChips_;
  QLabel* modeNote_ = nullptr;
  QPushButton* example_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QWidget* progressBox_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QLabel* countsLabel_ = nullptr;
  QWidget* spinnerWidget_ = nullptr;
  QWidget* bar_ = nullptr;
  QPushButton* main_ = nullptr;
  QPushButton* close_ = nullptr;
};

// Opens the dialog over `controller` through the dialog host; returns once it has closed.
void showAiGenerateDialog(QWidget* context, AppController& controller);

}  // namespace ui
