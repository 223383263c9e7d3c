// The architecture canvas's recognition player: live conversions on pen release, the frame
// ticker that commits them, and the batch run over kept ink.
#include "state/arch_ink_player.h"

#include <chrono>

#include "state/app_controller.h"

ArchInkPlayer::ArchInkPlayer(AppController& controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      // A canvas made after a recognise command must not start a run for it.
      seenRecognizeTick_(controller.archRecognizeTick()),
      seenEpoch_(controller.documentEpoch()) {
  listener_ =
      connect(&controller_, &AppController::changed, this, &ArchInkPlayer::onControllerChanged);
}

// Running conversions go with the canvas uncommitted: the ink of a live one never entered the
// document, the ink of a batch one stays in it.
ArchInkPlayer::~ArchInkPlayer() {
  disconnect(listener_);
  controller_.setArchPendingShapeIds({});
}

void ArchInkPlayer::publishPending() { controller_.setArchPendingShapeIds(runningShapeIds()); }

qint64 ArchInkPlayer::wallMs() const { return controller_.scheduler().now().toMSecsSinceEpoch(); }

QSet<QString> ArchInkPlayer::runningShapeIds() const {
  QSet<QString> ids;
  for (const ArchConversion& c : conversions_) ids.insert(c.shape.id);
  return ids;
}

void ArchInkPlayer::commitInk(const ArchPoints& points, std::optional<qint64> penDownMs) {
  const ArchInkOptions options{controller_.archAutoRecognize(), controller_.archColor(), nullptr,
                               penDownMs};
  const ArchInkDecision d = archCommitInk(controller_.project().arch, points, wallMs(), options,
                                          runningShapeIds(), memory_);
  memory_ = d.memory;
  for (const ArchInkStep& step : d.steps) {
    switch (step.kind) {
      case ArchInkStep::Kind::keepInk:
        controller_.addArchStroke(step.ink);
        break;
      case ArchInkStep::Kind::status:
        controller_.setStatus(step.status);
        break;
      case ArchInkStep::Kind::convert:
        startConversion(step.conversion);
        break;
    }
  }
}

void ArchInkPlayer::startConversion(const ArchConversion& conversion) {
  conversions_.append(conversion);
  publishPending();
  if (!ticker_) {
    ticker_ =
        controller_.scheduler().every(std::chrono::milliseconds(kFrameMs), [this] { onTick(); });
  }
  emit frame();
}

void ArchInkPlayer::onTick() {
  nowMs_ = static_cast<double>(wallMs());
  ArchDueConversions split = archDueConversions(conversions_, nowMs_);
  conversions_ = split.running;
  publishPending();
  // In the order they started; each commit notifies, and a conversion started meanwhile (the
  // notification cannot start one, but be safe) stays in the list.
  for (const ArchConversion& c : split.due) {
    if (c.undo) {
      controller_.commitArchConversion(c.shape, c.removeIds, true);
      continue;
    }
    // A batch run is one undo step: its first conversion records the ink as it was, the later
    // ones join that step, also past edits recorded meanwhile.
    controller_.commitArchBatchConversion(c.shape, c.removeIds, !batchItems_);
    batchItems_ = controller_.project().arch;
  }
  emit frame();
  if (conversions_.isEmpty()) ticker_.reset();
}

void ArchInkPlayer::onControllerChanged() {
  if (controller_.documentEpoch() != seenEpoch_) {
    // Another document: the ids remembered, running or about to be converted belong to the old
    // one and could name different items in the new one.
    seenEpoch_ = controller_.documentEpoch();
    memory_ = {};
    batchItems_.reset();
    conversions_.clear();
    publishPending();
    ticker_.reset();
    endPlay();
    seenRecognizeTick_ = controller_.archRecognizeTick();
    emit frame();
    return;
  }
  if (controller_.archRecognizeTick() != seenRecognizeTick_) {
    seenRecognizeTick_ = controller_.archRecognizeTick();
    startPlay();
  }
}

void ArchInkPlayer::startPlay() {
  // A run in progress sees the counter move and stops before its next stroke.
  if (playing_) return;
  playing_ = true;
  batchItems_.reset();
  run_ = archStartBatch(controller_.project().arch, seenRecognizeTick_);
  playStep();
}

void ArchInkPlayer::playStep() {
  playTimer_.reset();
  if (!run_) return;
  const ArchBatchStep step = archBatchStep(*run_, controller_.project().arch, seenRecognizeTick_,
                                           wallMs(), controller_.archColor(), runningShapeIds());
  run_ = step.run;
  if (!step.conversion) {
    if (step.goOn) {
      playTimer_ =
          controller_.scheduler().after(std::chrono::milliseconds(0), [this] { playStep(); });
      return;
    }
    endPlay();
    return;
  }
  startConversion(*step.conversion);
  playTimer_ = controller_.scheduler().after(std::chrono::milliseconds(kArchBatchStepMs),
                                             [this] { playStep(); });
}

void ArchInkPlayer::stopPlay() { endPlay(); }

void ArchInkPlayer::endPlay() {
  playTimer_.reset();
  run_.reset();
  playing_ = false;
}
