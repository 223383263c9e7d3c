// A dialog host for tests: every dialog and menu answers from a queue the test fills and records
// what it was asked, so a test scripts the user's choices without any modal loop. A dialog that
// opens with nothing scripted fails the test and answers as if cancelled.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "model/models.h"
#include "ui/kit/dialog_host.h"
#include "update/update_service.h"

class ScriptedDialogHost : public ui::DialogHost {
 public:
  struct Message {
    QString title;
    QString text;
  };
  struct TextEdit {
    QString initial;
    QString title;
  };
  struct LaneSlotMenu {
    QPoint position;
    qint64 currentSlots;
  };
  struct PickFile {
    bool save;
    QString suffix;
    ui::PickFileOptions options;
  };

  // Answers, taken front first.
  std::deque<std::optional<QString>> textAnswers;
  std::deque<std::optional<ZqvModule>> documentTypeAnswers;
  std::deque<std::optional<QString>> laneSlotAnswers;
  std::deque<std::optional<QString>> pickFileAnswers;
  std::deque<bool> overwriteAnswers;
  std::deque<bool> confirmAnswers;
  // What the user does in a document or action dialog, against the real controller; an empty
  // function closes it without a change.
  std::deque<std::function<void(AppController&)>> documentAnswers;
  std::deque<std::function<void(AppController&, const Action&)>> actionAnswers;
  std::deque<std::optional<quint32>> colorAnswers;
  std::deque<std::optional<QString>> popupAnswers;  // values of the chosen entries
  std::deque<std::optional<QString>> promptAnswers;

  // What was asked, in order.
  QList<Message> messages;
  QList<TextEdit> textEdits;
  int documentTypeCalls = 0;
  QList<LaneSlotMenu> laneSlotMenus;
  QList<PickFile> pickFiles;
  QStringList overwriteQuestions;
  QList<ui::Question> questions;
  QList<ui::DocumentDialog> documentDialogs;
  struct ActionDialogCall {
    ui::ActionDialog which;
    QString actionId;
  };
  QList<ActionDialogCall> actionDialogs;
  QList<QList<quint32>> colorMenus;
  struct PopupMenu {
    QPoint position;
    QList<ui::MenuEntry> entries;
    QStringList texts() const {
      QStringList out;
      for (const ui::MenuEntry& e : entries) out.append(e.text);
      return out;
    }
  };
  QList<PopupMenu> popupMenus;
  struct TextPrompt {
    QString title;
    QString label;
    QString initial;
  };
  QList<TextPrompt> textPrompts;

  void message(QWidget*, const QString& title, const QString& message) override {
    messages.append({title, message});
  }
  std::optional<QString> textEdit(QWidget*, const QString& initial, const QString& title) override {
    textEdits.append({initial, title});
    return next(textAnswers, "text edit");
  }
  std::optional<ZqvModule> documentType(QWidget*) override {
    ++documentTypeCalls;
    return next(documentTypeAnswers, "document type");
  }
  std::optional<QString> laneSlotMenu(QWidget*, QPoint position, qint64 currentSlots) override {
    laneSlotMenus.append({position, currentSlots});
    return next(laneSlotAnswers, "lane-slot menu");
  }
  std::optional<QString> pickFile(QWidget*, bool save, const QString& suffix,
                                  const ui::PickFileOptions& options) override {
    pickFiles.append({save, suffix, options});
    return next(pickFileAnswers, "file chooser");
  }
  bool confirmOverwrite(QWidget*, const QString& path) override {
    overwriteQuestions.append(path);
    return next(overwriteAnswers, "overwrite question").value_or(false);
  }
  bool confirm(QWidget*, const ui::Question& question) override {
    questions.append(question);
    return next(confirmAnswers, "question").value_or(false);
  }
  void documentDialog(QWidget*, AppController& controller, ui::DocumentDialog which) override {
    documentDialogs.append(which);
    if (documentAnswers.empty()) {
      ADD_FAILURE() << "unscripted document dialog";
      return;
    }
    const auto answer = std::move(documentAnswers.front());
    documentAnswers.pop_front();
    if (answer) answer(controller);
  }
  void actionDialog(QWidget*, AppController& controller, const Action& action,
                    ui::ActionDialog which) override {
    actionDialogs.append({which, action.id});
    if (actionAnswers.empty()) {
      ADD_FAILURE() << "unscripted action dialog";
      return;
    }
    const auto answer = std::move(actionAnswers.front());
    actionAnswers.pop_front();
    if (answer) answer(controller, action);
  }
  std::optional<quint32> colorMenu(QWidget*, const QList<quint32>& colors) override {
    colorMenus.append(colors);
    return next(colorAnswers, "colour menu");
  }
  std::optional<QString> popupMenu(QWidget*, QPoint position,
                                   const QList<ui::MenuEntry>& entries) override {
    popupMenus.append({position, entries});
    return next(popupAnswers, "popup menu");
  }
  std::optional<QString> textPrompt(QWidget*, const QString& title, const QString& label,
                                    const QString& initial) override {
    textPrompts.append({title, label, initial});
    return next(promptAnswers, "text prompt");
  }

  // The help centre has no answer: the calls are counted.
  int helpCalls = 0;
  void help(QWidget*) override { ++helpCalls; }

  // The architecture layer colour dialog.
  struct LayerColor {
    QList<quint32> colors;
    quint32 current;
  };
  std::deque<std::optional<quint32>> layerColorAnswers;
  QList<LayerColor> layerColors;
  std::optional<quint32> layerColor(QWidget*, const QList<quint32>& colors,
                                    quint32 current) override {
    layerColors.append({colors, current});
    return next(layerColorAnswers, "layer colour dialog");
  }

  // --- Self-update: what the user does in the update dialog, against the real controller; an
  // empty function closes it.
  std::deque<std::function<void(AppController&, const UpdateInfo&)>> updateAnswers;
  QList<UpdateInfo> updateDialogs;

  void updateDialog(QWidget*, AppController& controller, const UpdateInfo& info) override {
    updateDialogs.append(info);
    if (updateAnswers.empty()) {
      ADD_FAILURE() << "unscripted update dialog";
      return;
    }
    const auto answer = std::move(updateAnswers.front());
    updateAnswers.pop_front();
    if (answer) answer(controller, info);
  }

  // The AI generator: what the user does in it, against the real controller; an empty function
  // closes it without a change.
  std::deque<std::function<void(AppController&)>> aiAnswers;
  int aiGenerateCalls = 0;
  void aiGenerate(QWidget*, AppController& controller) override {
    ++aiGenerateCalls;
    if (aiAnswers.empty()) {
      ADD_FAILURE() << "unscripted AI generator";
      return;
    }
    const auto answer = std::move(aiAnswers.front());
    aiAnswers.pop_front();
    if (answer) answer(controller);
  }

  // --- The export menu answers with a key; the software settings with what the user does in
  // them, against the real controller (an empty function closes them).
  std::deque<std::optional<QString>> exportMenuAnswers;
  QList<QList<ui::ExportMenuEntry>> exportMenus;
  std::optional<QString> exportMenu(QWidget*, const QList<ui::ExportMenuEntry>& entries) override {
    exportMenus.append(entries);
    return next(exportMenuAnswers, "export menu");
  }
  std::deque<std::function<void(AppController&)>> softwareSettingsAnswers;
  QList<QUrl> softwareSettingsFeeds;
  void softwareSettings(QWidget*, AppController& controller, const QUrl& feedRoot) override {
    softwareSettingsFeeds.append(feedRoot);
    if (softwareSettingsAnswers.empty()) {
      ADD_FAILURE() << "unscripted software settings";
      return;
    }
    const auto answer = std::move(softwareSettingsAnswers.front());
    softwareSettingsAnswers.pop_front();
    if (answer) answer(controller);
  }

 private:
  template <typename T>
  static std::optional<T> next(std::deque<std::optional<T>>& queue, const char* what) {
    if (queue.empty()) {
      ADD_FAILURE() << "unscripted " << what;
      return std::nullopt;
    }
    std::optional<T> answer;
    answer.swap(queue.front());
    queue.pop_front();
    return answer;
  }
  static std::optional<bool> next(std::deque<bool>& queue, const char* what) {
    if (queue.empty()) {
      ADD_FAILURE() << "unscripted " << what;
      return std::nullopt;
    }
    const bool answer = queue.front();
    queue.pop_front();
    return answer;
  }
};
