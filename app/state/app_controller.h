// AppController: the one application-state object. It holds the current documents, the undo and
// redo histories, the dirty flag, the status line and the critical path, and every edit of a
// timing chart goes through one of its operations, which end by emitting changed().
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "arch/arch_models.h"
#include "geom/size.h"
#include "model/models.h"
#include "modules/module_registry.h"
#include "persistence/background_writer.h"
#include "persistence/storage.h"
#include "state/critical_path.h"
#include "state/scheduler.h"
#include "theme/tokens.h"
#include "util/id_set.h"

class FlowLayout;

class AppController : public QObject {
  Q_OBJECT

 public:
  // The most earlier document values undo can go back to.
  static constexpr qsizetype kHistoryLimit = 200;
  // Lanes an operation may move an action to: 0..63.
  static constexpr qint64 kMaxLane = 63;

  // Without a scheduler the system clock and QTimer serve; the scheduler must outlive the
  // controller.
  explicit AppController(Scheduler* scheduler = nullptr, QObject* parent = nullptr);
  ~AppController() override;

  // --- State, read by every screen; only the controller's operations change it, except the two
  // canvas sizes, which the canvases write without notification.
  const Project& project() const { return project_; }
  Brightness themeBrightness() const { return themeBrightness_; }
  AppMode appMode() const { return appMode_; }
  ArchTool archTool() const { return archTool_; }
  quint32 archColor() const { return archColor_; }
  bool archOrtho() const { return archOrtho_; }
  bool archPolar() const { return archPolar_; }
  double archPolarDeg() const { return archPolarDeg_; }
  bool archRulers() const { return archRulers_; }
  const QStringList& archSelection() const { return archSelection_; }
  geom::Size archCanvasSize() const { return archCanvasSize_; }
  qint64 archRecognizeTick() const { return archRecognizeTick_; }
  // The shape ids that conversions still animating on the canvas will commit under: a new shape
  // from anywhere else must not take one of them. Written by the canvas without notification.
  const QSet<QString>& archPendingShapeIds() const { return archPendingShapeIds_; }
  void setArchPendingShapeIds(const QSet<QString>& ids) { archPendingShapeIds_ = ids; }
  const std::optional<QString>& seqPath() const { return seqPath_; }
  const std::optional<QString>& archPath() const { return archPath_; }
  bool dirty() const { return dirty_; }
  geom::Size canvasSize() const { return canvasSize_; }
  const QList<Project>& undoStack() const { return undoStack_; }
  const QList<Project>& redoStack() const { return redoStack_; }
  const QString& status() const { return status_; }
  bool disposed() const { return disposed_; }
  const std::optional<QDateTime>& lastDocAutoSave() const { return lastDocAutoSave_; }
  const IdSet& criticalIds() const { return critical_.criticalIds; }
  // The clock and timers every screen's timed windows run on (the controller's own tick too), so
  // that one injected scheduler drives the whole program in tests.
  Scheduler& scheduler() const { return scheduler_; }
  const IdSet& criticalDeps() const { return critical_.criticalDeps; }
  // The flowchart layout of the current document and critical path, made when first asked for
  // and made again only once the document's parts it is made of change: the flowchart canvas
  // paints and hit-tests it on every frame and pointer event.
  std::shared_ptr<const FlowLayout> flowLayout() const;
  bool archAutoRecognize() const { return archAutoRecognize_; }
  // Goes up each time the documents are replaced as a whole (a chart or an architecture
  // document opened or created, the architecture cleared, going home). Screens that remember
  // items by id across notifications (the architecture canvas's recognition memories and running
  // conversions) drop them when it moves, since the same ids may name other items now.
  qint64 documentEpoch() const { return documentEpoch_; }

  bool canUndo() const { return !undoStack_.isEmpty(); }
  bool canRedo() const { return !redoStack_.isEmpty(); }

  // Written by the canvases each time they lay out; no notification, so a resize never starts a
  // rebuild by itself.
  void setCanvasSize(geom::Size size) { canvasSize_ = size; }
  void setArchCanvasSize(geom::Size size) { archCanvasSize_ = size; }

  // --- Status, history and the document's life.
  void setStatus(const QString& text);
  // A status that reports a failure; the status bar draws it in the danger colour for as long as
  // it is the status shown, and a later status of any kind takes its place as usual.
  void setFailureStatus(const QString& text);
  bool statusIsFailure() const { return failedStatus_ && *failedStatus_ == status_; }
  void undo();
  void redo();

  struct LoadOptions {
    bool dirty = false;
    std::optional<QString> path{};
    // The diagram's path, for a project restored in the architecture module; none keeps it.
    std::optional<QString> archPath{};
  };
  // Installs a timing chart (its architecture part included) and empties both histories.
  void loadProject(const Project& p, const LoadOptions& options);
  void loadProject(const Project& p);  // not dirty, no path
  // Installs the new two-action timing chart and empties both histories.
  void newProject();
  void goHome();
  void setAppMode(AppMode mode);

  // --- Timing-chart editing. Each acting call records one undo step, unless it says otherwise.
  void addAction(double angle);
  void deleteAction(const QString& id);
  void duplicateSelected();
  // Every action with the id becomes change(action); recorded even when none has it.
  void updateAction(const QString& id, const std::function<Action(const Action&)>& change,
                    const std::optional<QString>& status = std::nullopt);
  void setActionStart(const QString& id, double angle);
  void setActionDuration(const QString& id, double angle);
  void alignPhase();

  void changeLayer(const QString& id, qint64 delta);
  void moveActionTo(const QString& id, qint64 lane, qint64 slot);
  // Whether the action could stand in the lane's slot (its own slot when none is given) without
  // overlapping another action in time. Changes nothing.
  bool canPlaceInLane(const QString& id, qint64 lane, std::optional<qint64> slot = {}) const;
  void setLaneSlots(qint64 lane, qint64 count);
  // Not recorded.
  void setKeepEmptyLanes(bool on);

  void addDependency(const QString& from, const QString& to, DepType type, double offset);
  void removeDependency(const QString& from, const QString& to);
  void setDependencyOffset(const QString& from, const QString& to, const QString& status,
                           double offset);
  void resetDependencyOffset(const QString& from, const QString& to);

  void setStations(const QList<Station>& list, const QString& status);
  // Not recorded.
  void setPhaseZones(const QList<PhaseZone>& list, const QString& status);
  // Not recorded.
  void movePhaseZoneBoundary(qsizetype index, bool isStart, double angle);

  // Not recorded.
  void setProjectName(const QString& name);
  // Not recorded.
  void setUnits(const UnitSettings& units, const std::optional<QString>& status = std::nullopt);
  // Refuses a duration that is not a finite number above 0 (with a status text saying so).
  void setCycleDuration(double ms);

  struct AutoSaveChanges {
    std::optional<bool> enabled{};
    std::optional<qint64> minutes{};
  };
  // Not recorded.
  void setAutoSave(const AutoSaveChanges& changes);

  // --- Selection, view transform, view fitting and theme (app_controller_view.cpp).
  // None of these records an undo step, marks the document dirty or touches the critical path.
  struct SelectOptions {
    bool toggle = false;  // add the id, or take it out when it is already selected
  };
  // No id empties the selection; otherwise it becomes the id alone, or with toggle the id is
  // added or removed. Notifies also when nothing changed.
  void select(const std::optional<QString>& id, const SelectOptions& options);
  void select(const std::optional<QString>& id) { select(id, SelectOptions{}); }
  bool isSelected(const QString& id) const { return project_.viewState.isSelected(id); }
  std::optional<QString> selectedId() const { return project_.viewState.selectedId(); }
  // The action of selectedId, or null; valid until the next change of the document.
  const Action* selected() const { return project_.actionById(selectedId()); }

  // Switches the view, fits it at once and once more after the next frame, when the canvas has
  // laid itself out for the new view.
  void setViewMode(ViewMode mode);
  struct FitOptions {
    bool silent = false;  // keep the status text
  };
  // Zoom and pan that show the whole chart of the current view in the canvas; without a canvas
  // size it resets the view instead.
  void fitView(const FitOptions& options);
  void fitView() { fitView(FitOptions{}); }
  void resetView();
  // About the middle of the canvas, or about (0, 0) before the canvas has a size.
  void zoomBy(double factor);
  // Keeps the chart point under the screen point p in place; the zoom stays within
  // kMinZoom..kMaxZoom and a change below 0.0001 does nothing. A stored zoom that is not a
  // positive finite number counts as 1, since the pan cannot be divided by it.
  void zoomAt(geom::Offset p, double factor);
  void panBy(geom::Offset d);
  // The pan as given, the zoom limited.
  void setViewTransform(double panX, double panY, double zoom);
  struct ViewFlags {
    std::optional<bool> showDeps{};
    std::optional<bool> showLayerLabels{};
    std::optional<bool> showPhaseBands{};
    std::optional<bool> showRingBg{};
    std::optional<bool> showRuler{};
  };
  // The flags given replace the document's; notifies also when none is given.
  void setViewFlag(const ViewFlags& flags);
  void toggleTheme();
  // Notifies only when the brightness changes.
  void setTheme(Brightness brightness);

  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4;

  // --- Architecture editing, layers, documents and view (app_controller_arch.cpp).
  // Tool options: each acts only on a changed value, sets its status and notifies; none of them
  // marks the document dirty or enters the history.
  void setArchTool(ArchTool tool);
  void setArchOrtho(bool on);
  void setArchPolar(bool on);
  // Limited to 1..90; a value that is not a number changes nothing.
  void setArchPolarDeg(double deg);
  void setArchRulers(bool on);
  void setArchAutoRecognize(bool on);
  // The pen colour; the selected shapes take it too, as one step, when any are selected.
  void setArchColor(ArchColor color);

  // Selection: never dirty, never recorded; notifies only when the selection changes.
  struct ArchSelectOptions {
    bool toggle = false;  // add the id, or take it out when it is selected
  };
  // No id empties the selection; otherwise the selection becomes the id alone.
  void selectArch(const std::optional<QString>& id);
  void selectArch(const std::optional<QString>& id, const ArchSelectOptions& options);
  void selectArchIds(const QStringList& ids);
  // Shapes, then connectors, then ink strokes, each in document order.
  void selectAllArch();
  std::optional<QString> archSelId() const;

  // Items: one undo step each. Items without a layer join the active layer.
  void addArchShape(const ArchShape& shape);
  void addArchStroke(const ArchStroke& stroke);
  void addArchConnector(const ArchConnector& connector);
  void updateArchShape(const ArchShape& shape, const QString& status);
  // Recorded even when no connector has the id.
  void updateArchConnector(const ArchConnector& connector, const QString& status);
  // Shape id -> offset; connectors stay as they are. An empty map does nothing.
  void moveArchShapes(const QHash<QString, geom::Offset>& moves);
  // Moves the shape by delta places in the drawing order, within the list's ends.
  void moveArchZ(const ArchShape& shape, qint64 delta);
  // Removes the selected items (and the connectors attached to removed shapes) and empties the
  // selection. Returns, and reports in the status, how many selected items were really there:
  // after an undo the selection may name ids that no longer exist.
  qsizetype removeArchSelection();
  // Aligns or distributes the selected shapes by their bounds.
  void alignArchSelection(ArchAlign align);

  // Recognition and erasing.
  // Installs a recognised shape in place of the ink it came from: an undo step when `undo` is
  // set (on pen release and for the first conversion of a batch run), directly otherwise (the
  // later conversions of a run, which join its step).
  void commitArchConversion(const ArchShape& shape, const QSet<QString>& removeIds, bool undo);
  // A conversion of a batch run. The run's first (`first`) records an undo step, the ink as it
  // was; each later one joins that step while it is on the undo stack, also past edits recorded
  // after it (a library shape inserted meanwhile): the steps after it get the conversion too, so
  // that undoing them keeps it and undoing the run's step takes the whole run back. Once the
  // run's step is gone (undone, dropped from the history, another document), a conversion
  // records a step of its own.
  void commitArchBatchConversion(const ArchShape& shape, const QSet<QString>& removeIds,
                                 bool first);
  // Asks the canvas to convert the kept ink: raises archRecognizeTick.
  void archRecognizeInk();
  // Opens an eraser gesture: the current value goes onto the undo stack, so that the whole
  // gesture undoes as one step. No notification.
  void beginArchErase();
  // Erases the items with these ids without a step of its own; returns how many it erased.
  qsizetype eraseArchIds(const QSet<QString>& ids);

  // Layers. The grid and the active layer change the document directly (dirty, no step).
  struct ArchGridChanges {
    std::optional<double> size{};  // limited to 4..200
    std::optional<bool> snap{};
  };
  void setArchGrid(const ArchGridChanges& changes);
  void addArchLayer();
  // Refused while only one layer is left; the layer's items move to the first remaining layer.
  void removeArchLayer(const QString& id);
  void updateArchLayer(const ArchLayer& layer, const QString& status);
  void toggleArchLayerLocked(const QString& id);
  void toggleArchLayerVisible(const QString& id);
  void setArchActiveLayer(const QString& id);

  // Documents. A new or opened document empties both histories; clearing is an undo step.
  void newArchProject();
  void loadArchDoc(const ArchDoc& doc, const QString& path);
  void archClear();

  // View of the canvas: written into the document without a step and without marking it dirty.
  void archSetView(double panX, double panY, std::optional<double> zoom = std::nullopt);
  // Zooms by the factor keeping the world point under the screen point p where it is.
  void archZoomAt(geom::Offset p, double factor);
  // Zooms about the centre of the canvas.
  void archZoomBy(double factor);
  // Fits the visible content (or the sheet) into the canvas, zoom at most 2.5.
  void archFit();

  // --- Start, periodic snapshot, autosave, saving and shutdown (app_controller_storage.cpp).
  // Computes the critical path and starts the 5-second snapshot tick. A data folder that cannot
  // be prepared does not stop the program: it runs without snapshots and says so.
  void start();
  // One tick: the snapshot (unless the last run's snapshot still waits for the recovery
  // answer), then the document autosave when it is due.
  void _autosave();
  void _autoSaveDocument();
  // False without a path (nothing happens); else saveAs(seqPath).
  bool save();
  // Throw AppError when the file cannot be written; the controller then stays as it was.
  void saveAs(const QString& path);
  void saveArchAs(const QString& path);
  // The exit hook's last snapshot: clean only when nothing is unsaved, so that closing with
  // unsaved changes still offers them back at the next start. Errors are ignored.
  void markCleanOnExit();
  // The module and diagram the snapshot belongs to, for the session record.
  SessionPlace _sessionPlace(bool closing = false) const;
  // Why the crash-recovery snapshot cannot be written (the data folder unusable, a full disk),
  // from the first failure until a snapshot is written again; nothing while it works. The
  // screens show it for as long as it lasts, whatever the status line says meanwhile.
  const std::optional<QString>& snapshotProblem() const { return snapshotProblem_; }
  // Waits for the tick's writes that are under way on their thread and takes in their results
  // (the exit, and tests that drive the clock by hand).
  void waitForWrites();
  // The document restored from a snapshot has been shown: the record stops saying that it was
  // not (see Storage::restoreStarted).
  void restoreShown();
  // Stops the tick and drops every listener.
  void dispose();

  // --- The routines every operation ends in.
  // One undoable step: the current value goes onto the undo stack, redo is emptied, `next`
  // (with its lane-count floor) becomes the document, which is dirty; the critical path is
  // recomputed; one notification. No status keeps the previous text.
  void _mutate(const Project& next, const std::optional<QString>& status = std::nullopt);
  // A new architecture document, as an undoable step or directly (dirty, no history).
  void _changeArch(const ArchDoc& doc, const std::optional<QString>& status, bool undo = true);
  // The project with minLaneCount brought up to date: the outermost used lane + 1, and with
  // keepEmptyLanes on never below the stored count.
  static Project _syncLaneFloor(const Project& p);
  void _recomputeCritical();
  // The text after the last "\" or "/", or the whole text.
  static QString _baseName(const QString& path);
  // The slot the action stands in, by the lane's slot count.
  static int _effectiveSlot(const Project& p, const Action& action);

 signals:
  void changed();

 private:
  // A change without an undo step (phase zones, document options, direct architecture changes):
  // dirty, the status, one notification. It also empties redo: a redo would install a value that
  // lacks this change and so silently throw it away.
  void _changeDirect(const Project& next, const std::optional<QString>& status);
  // A document option chosen in the settings: on the home screen there is no document, so the
  // hidden one takes the value without being marked dirty, and the value is carried into the
  // next new document; elsewhere a change of the open document (_changeDirect).
  void _changeOption(const Project& next, const QString& status);
  void _clearHistories();
  void _pushUndo();
  // After an undo from `before`: the items it brought back, when it took none away (a deletion
  // undone), are selected.
  void _archSelectRestored(const ArchDoc& before);
  // A recognised shape as it enters the document now: on the active layer, under a free id.
  ArchShape _conversionShape(const ArchShape& shape, const QSet<QString>& removeIds) const;
  // Another action than `self` that stands in the lane's slot and overlaps it in time.
  bool _slotTaken(const Action& self, qint64 lane, qint64 slot) const;

  // View state (app_controller_view.cpp).

  // Architecture editor state (app_controller_arch.cpp).
  // Every view change ends here: the zoom (the current one when none) limited to its range.
  void _archSetViewDirect(std::optional<double> zoom, double panX, double panY);

  // Storage state (app_controller_storage.cpp).
  static BackgroundWriter& _writer() { return BackgroundWriter::shared(); }
  // What a tick's snapshot or a document autosave came to, taken in on the UI thread.
  void _snapshotWritten(const std::optional<QString>& problem);
  enum class AutosaveOutcome { saved, failed, dropped };
  void _documentAutosaved(AutosaveOutcome outcome, const QString& snapshotError,
                          const Project& saved, const QString& path, bool architecture);
  void _setSnapshotProblem(const std::optional<QString>& problem);

  Scheduler& scheduler_;

  Project project_;
  Brightness themeBrightness_ = Brightness::light;
  AppMode appMode_ = AppMode::sequence;
  ArchTool archTool_ = ArchTool::select;
  quint32 archColor_ = 0xFF4CC9F0;
  bool archOrtho_ = false;
  bool archPolar_ = false;
  double archPolarDeg_ = 15;
  bool archRulers_ = true;
  QStringList archSelection_;
  geom::Size archCanvasSize_;
  qint64 archRecognizeTick_ = 0;
  QSet<QString> archPendingShapeIds_;
  // The lists of the document the running batch run's undo step holds, found on the stack by
  // identity.
  struct ArchBatchStep {
    QList<ArchShape> shapes;
    QList<ArchConnector> connectors;
    QList<ArchStroke> strokes;
  };
  std::optional<ArchBatchStep> archBatchStep_;
  std::optional<QString> seqPath_;
  std::optional<QString> archPath_;
  bool dirty_ = true;
  geom::Size canvasSize_;
  QList<Project> undoStack_;  // oldest first
  QList<Project> redoStack_;  // the most recently undone last
  std::unique_ptr<TimerHandle> autosaveTimer_;
  QString status_ = QStringLiteral("就绪");
  // The last status that reported a failure; it colours the status only while it is still shown.
  std::optional<QString> failedStatus_;
  // Options chosen while no document of their kind was open (all of them on the home screen, the
  // architecture grid also in the timing module); the next new document of that kind starts with
  // them, and a document opened from a file keeps its own.
  struct CarriedOptions {
    std::optional<bool> keepEmptyLanes;
    std::optional<bool> autoSaveEnabled;
    std::optional<qint64> autoSaveMinutes;
    std::optional<bool> gridSnap;
    std::optional<double> gridSize;
  };
  CarriedOptions carried_;
  bool disposed_ = false;
  std::optional<QDateTime> lastDocAutoSave_;
  CriticalPath critical_;
  std::optional<ActionList> criticalFrom_;  // the actions critical_ is worked out from
  bool archAutoRecognize_ = true;
  qint64 documentEpoch_ = 0;
  mutable std::shared_ptr<const FlowLayout> flowLayout_;  // the last one made, see flowLayout()
  std::optional<QString> snapshotProblem_;
};
