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
#include <optional>

#include "ui/dialog_host.h"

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

  // What was asked, in order.
  QList<Message> messages;
  QList<TextEdit> textEdits;
  int documentTypeCalls = 0;
  QList<LaneSlotMenu> laneSlotMenus;
  QList<PickFile> pickFiles;
  QStringList overwriteQuestions;
  QList<ui::Question> questions;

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
