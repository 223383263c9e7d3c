// What the shell's tests share: a decoding messenger, scripted prompts, a hand-driven clock, a
// paint device that records texts, and a fixture that starts the real root on its own data folder.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "main.h"
#include "method_codec.h"
#include "persistence/storage.h"
#include "scripted_dialog_host.h"
#include "state/scheduler.h"
#include "support/manual_scheduler.h"
#include "ui/shell/shell_prompts.h"
#include "util/app_error.h"

// The runner's side of the window channel as a test sees it: every message is decoded, and the
// answer is whichever the test chose.
class RecordingMessenger {
 public:
  enum class Answer { success, error, notImplemented, noReceiver };

  RecordingMessenger() {
    messenger.context = this;
    messenger.send = [](void* context, const char* channel, const uint8_t* data, size_t size,
                        VqReplyCallback reply, void* user) {
      auto* self = static_cast<RecordingMessenger*>(context);
      ++self->attempts;
      if (self->answer == Answer::noReceiver) return false;
      self->channels.emplace_back(channel);
      const auto call = vq::codec::decodeMethodCall(data, size);
      if (!call) {
        ADD_FAILURE() << "a message that is no method call";
      } else if (call->method != "setTitle") {
        ADD_FAILURE() << "unexpected method " << call->method;
      } else if (const auto* title = std::get_if<std::string>(&call->argument)) {
        self->titles.append(QString::fromStdString(*title));
      } else {
        ADD_FAILURE() << "setTitle without a text argument";
      }
      vq::codec::Bytes bytes;
      if (self->answer == Answer::success) bytes = vq::codec::encodeSuccess();
      if (self->answer == Answer::error) bytes = vq::codec::encodeError("denied", "no title");
      if (reply) reply(bytes.data(), bytes.size(), user);
      return true;
    };
  }
  RecordingMessenger(const RecordingMessenger&) = delete;
  RecordingMessenger& operator=(const RecordingMessenger&) = delete;

  VqAppMessenger messenger{};
  Answer answer = Answer::success;
  int attempts = 0;
  std::vector<std::string> channels;
  QStringList titles;
};

// The user's answers to the shell's own prompts, taken front first; a prompt that opens with
// nothing scripted fails the test and is dismissed.
class ScriptedShellPrompts : public ui::ShellPrompts {
 public:
  std::deque<ui::RecoveryChoice> recoveryAnswers;
  std::deque<std::optional<QString>> brandAnswers;
  QList<RecoveryInfo> recoveries;
  struct BrandMenu {
    QRect anchor;
    AppMode mode;
  };
  QList<BrandMenu> brandMenus;

  ui::RecoveryChoice recovery(QWidget*, const RecoveryInfo& info) override {
    recoveries.append(info);
    if (recoveryAnswers.empty()) {
      ADD_FAILURE() << "unscripted recovery prompt";
      return ui::RecoveryChoice::dismissed;
    }
    const ui::RecoveryChoice c = recoveryAnswers.front();
    recoveryAnswers.pop_front();
    return c;
  }
  std::optional<QString> brandMenu(QWidget*, QRect anchor, AppMode mode) override {
    brandMenus.append({anchor, mode});
    if (brandAnswers.empty()) {
      ADD_FAILURE() << "unscripted brand menu";
      return std::nullopt;
    }
    std::optional<QString> a = brandAnswers.front();
    brandAnswers.pop_front();
    return a;
  }
};

// Records the texts drawn on it with the opacity they were drawn at. Qt hands a line over in
// runs of one script each ("PLC " and "节拍"), so texts are looked up in the runs joined.
class RecordingPaintDevice : public QPaintDevice {
 public:
  struct Text {
    QString text;
    double opacity;
    QColor color;  // the pen it was drawn with
  };

  explicit RecordingPaintDevice(QSize size) : size_(size), engine_(this) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<Text>& texts() const { return engine_.texts; }
  QString joined() const {
    QString all;
    for (const Text& t : engine_.texts) all += t.text;
    return all;
  }
  bool drew(const QString& text) const { return joined().contains(text); }
  // The opacity of the run the text begins in; -1 when it was not drawn.
  double opacityOf(const QString& text) const {
    const Text* run = runOf(text);
    return run ? run->opacity : -1;
  }
  // The pen colour of the run the text begins in; invalid when it was not drawn.
  QColor colorOf(const QString& text) const {
    const Text* run = runOf(text);
    return run ? run->color : QColor();
  }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(RecordingPaintDevice*) : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyOpacity) opacity = state.opacity();
      if (state.state() & DirtyPen) pen = state.pen().color();
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      texts.append({item.text(), opacity, pen});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return User; }

    QList<Text> texts;
    double opacity = 1;
    QColor pen;
  };

  const Text* runOf(const QString& text) const {
    const qsizetype start = joined().indexOf(text);
    if (start < 0) return nullptr;
    qsizetype at = 0;
    for (const Text& t : engine_.texts) {
      if (start < at + t.text.size()) return &t;
      at += t.text.size();
    }
    return nullptr;
  }

  QSize size_;
  mutable Engine engine_;
};

// Paints `widget` alone onto a recording device.
inline std::unique_ptr<RecordingPaintDevice> recordPaint(QWidget& widget) {
  auto device = std::make_unique<RecordingPaintDevice>(widget.size());
  widget.render(device.get(), QPoint(), QRegion(), QWidget::DrawChildren);
  return device;
}

// A data folder of the test's own (APPDATA), scripted prompts and dialogs, a hand-driven clock,
// and the real root in a view, started up to and past its first frame.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : prompts_(scriptedPrompts), dialogs_(dialogs) {}

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("APPDATA", dir.path().toUtf8());
    Storage::instance().resetForTests();
  }
  void TearDown() override {
    view.reset();
    Storage::instance().resetForTests();
  }

  // Starts the program afresh as the entry point does (the data folder first, then the root) and
  // shows it until its first frame has been handled: title sent, recovery check run.
  app::LumetraApp& start(QSize size = QSize(1280, 800)) {
    view.reset();
    Storage::instance().resetForTests();
    try {
      Storage::instance().init();
    } catch (const AppError&) {
      // As at the entry point: the program starts without a usable data folder too.
    }
    view = std::make_unique<QWidget>();
    view->resize(size);
    auto* root = new app::LumetraApp(&messenger.messenger, view.get(), &clock);
    root->resize(view->size());
    view->show();
    (void)view->grab();  // the first frame, whether or not the platform has painted yet
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    return *root;
  }

  // The program as the tests that look at it see it: the data folder, then the root filling
  // `window` at 1920 × 1080, shown.
  app::LumetraApp& startInWindow(QWidget& window) {
    Storage::instance().init();
    window.resize(1920, 1080);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* root = new app::LumetraApp(&messenger.messenger, &window, &clock);
    layout->addWidget(root);
    window.show();
    return *root;
  }

  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

  QTemporaryDir dir;
  RecordingMessenger messenger;
  ScriptedShellPrompts scriptedPrompts;
  ScriptedDialogHost dialogs;
  ManualScheduler clock;
  // Deleting the view deletes the root in it.
  std::unique_ptr<QWidget> view;

 private:
  ui::ScopedShellPrompts prompts_;
  ui::ScopedDialogHost dialogs_;
};
