// ArchInkPlayer: the architecture canvas's recognition on the controller's scheduler: pen strokes
// in, conversions animated for 280 ms and committed, the batch run one stroke every 230 ms and
// one undo step.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <optional>

#include "arch/arch_ink.h"
#include "state/scheduler.h"

class AppController;

// The canvas owns one and feeds it finished pen strokes; destroying it drops the conversions
// still running without committing them.
class ArchInkPlayer : public QObject {
  Q_OBJECT

 public:
  // The frame ticker's period while a conversion is being animated.
  static constexpr qint64 kFrameMs = 16;

  explicit ArchInkPlayer(AppController& controller, QObject* parent = nullptr);
  ~ArchInkPlayer() override;

  // The pen lifted with these world points (a pen draft released); `penDownMs`, on the
  // controller's clock, is when it came down for them.
  void commitInk(const ArchPoints& points, std::optional<qint64> penDownMs = std::nullopt);
  // Converts the document's ink one stroke every 230 ms, unless a run is already going; the
  // player starts it by itself when the recognise counter moves.
  void startPlay();
  // The canvas went out of sight: a batch run ends where it is, without converting its held
  // stroke. Running conversions still finish and are committed.
  void stopPlay();

  // The running conversions in the order they started, and the clock to draw them at.
  const QList<ArchConversion>& conversions() const { return conversions_; }
  double nowMs() const { return nowMs_; }
  bool playing() const { return playing_; }
  const ArchInkMemory& memory() const { return memory_; }

 signals:
  // Something to draw changed: a conversion started, moved on or was committed.
  void frame();

 private:
  qint64 wallMs() const;
  QSet<QString> runningShapeIds() const;
  // Tells the controller which ids the running conversions hold.
  void publishPending();
  void onControllerChanged();
  void startConversion(const ArchConversion& conversion);
  void onTick();
  void playStep();
  void endPlay();

  AppController& controller_;
  QMetaObject::Connection listener_;
  QList<ArchConversion> conversions_;
  double nowMs_ = 0;
  std::unique_ptr<TimerHandle> ticker_;

  qint64 seenRecognizeTick_ = 0;
  qint64 seenEpoch_ = 0;
  ArchInkMemory memory_;

  bool playing_ = false;
  std::optional<ArchBatchRun> run_;
  std::unique_ptr<TimerHandle> playTimer_;
  // The document right after the batch run's last commit: a commit that finds it unchanged joins
  // the run's undo step.
  std::optional<ArchDoc> batchItems_;
};
