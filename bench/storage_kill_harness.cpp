// Kills a working session at random moments and checks that no version the user had is lost. Not
// a benchmark and not part of the tests (one round takes a second or so): run it by hand,
//   storage_kill_harness ROUNDS [FOLDER]
// Each round forks a child that works as the program's storage calls do on a 5,000-action timing
// chart (whose snapshot carries a 5,000-shape diagram) in the timing module, or on that diagram in
// the architecture module: periodic snapshots with unsaved changes and clean ones, saves, "另存为"
// to the other of two paths, the document autosave, and module switches, in a random order, until
// the parent kills it with SIGKILL after a random time. The files carry over from round to round.
// After each kill the parent checks what the next start would find:
//   - each document holds the last version whose save finished, or the one being saved;
//   - its backup holds the version before that (or the same, killed between backup and rename);
//   - every file decodes, the session record parses;
//   - a recovery offered is never older than the document it names (the chart, or the diagram
//     in the architecture module), and never offers work that a document already holds;
//   - unsaved changes whose snapshot was written are offered, with the path of their document
//     and in their module, unless a later save holds them.
// It prints the counts of each kind of fault (all must be 0) and of leftover temporary files.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_charts.h"
#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "util/app_error.h"

namespace {

ArchDoc diagram(int shapes) {
  QList<ArchShape> list;
  list.reserve(shapes);
  for (int i = 0; i < shapes; ++i) {
    ArchShape s;
    s.id = QStringLiteral("S%1").arg(i + 1);
    s.type = static_cast<ArchShapeType>(i % kArchShapeTypeCount);
    s.rect = geom::Rect::fromLTWH((i % 100) * 90.3, (i / 100) * 70.1, 60.7, 40.3);
    s.text = QStringLiteral("服务 %1").arg(i);
    s.layerId = QStringLiteral("L0");
    list.append(s);
  }
  return ArchDoc().copyWith({.shapes = list});
}

// The version a file holds: a chart's name "v<n>", a diagram's first shape's text "a<n>".
std::optional<long> chartVersion(const QByteArray& bytes) {
  try {
    const Project p = Project::decode(bytes.toStdString());
    return p.name.mid(1).toLong();
  } catch (const AppError&) {
    return std::nullopt;
  }
}
std::optional<long> diagramVersion(const QByteArray& bytes) {
  try {
    const ArchDoc d = ArchDoc::decode(bytes.toStdString());
    if (d.shapes.isEmpty()) return std::nullopt;
    return d.shapes[0].text.mid(1).toLong();
  } catch (const AppError&) {
    return std::nullopt;
  }
}

// The version of the diagram inside a snapshot of the whole project.
std::optional<long> snapshotDiagramVersion(const QByteArray& bytes) {
  try {
    const Project p = Project::decode(bytes.toStdString());
    if (p.arch.shapes.isEmpty()) return std::nullopt;
    return p.arch.shapes[0].text.mid(1).toLong();
  } catch (const AppError&) {
    return std::nullopt;
  }
}

// What the child does, one user action each, as the program calls the storage for it:
//   T  a tick with unsaved chart work         D  a tick with unsaved diagram work
//   C  a tick with nothing unsaved            M  a switch to the other module, then a clean tick
//   N  a new document without a file, then a clean tick
//   S  Ctrl+S of the chart                    A  Ctrl+S of the diagram
//   W  the first save ("另存为") of a chart    V  the first save ("另存为") of a diagram
//      without a file, to the other path         without a file, to the other path
//   K  the chart's document autosave          U  the diagram's document autosave
// The version a step writes is the step's number: the chart's name "v<n>", the diagram's first
// shape's text "a<n>".
struct Op {
  char kind;
  bool ended;
  long version;
};

void logLine(int fd, char kind, char phase, long version) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%c %c %ld\n", kind, phase, version);
  if (::write(fd, line, static_cast<size_t>(n)) != n) ::_exit(4);
}

// Where a session stands between two steps; the parent keeps its own copy from the log.
struct Session {
  bool architecture = false;
  int chartAt = 0;    // which of the two chart paths the chart has, -1 for none yet
  int drawingAt = 0;  // which of the two diagram paths, -1 for none yet
  int lastChartAt = 0, lastDrawingAt = 0;  // the path a first save does not take
  long chart = 0;                          // the chart's version in the program
  long diagram = 0;                        // the diagram's version in the program
  bool unsaved = false;                    // work of the current module that no save holds

  // What a first save of the chart, or of the diagram, does to the session.
  void chartSaved() {
    chartAt = 1 - lastChartAt;
    lastChartAt = chartAt;
  }
  void drawingSaved() {
    drawingAt = 1 - lastDrawingAt;
    lastDrawingAt = drawingAt;
  }
};

struct Paths {
  QString charts[2];
  QString drawings[2];
  std::optional<QString> chart(int at) const {
    return at < 0 ? std::nullopt : std::optional(charts[at]);
  }
  std::optional<QString> drawing(int at) const {
    return at < 0 ? std::nullopt : std::optional(drawings[at]);
  }
};

// The step the child takes next, from a roll of 0-99: what the program lets the user do from
// where the session stands.
char nextStep(const Session& at, quint32 roll) {
  const bool titled = (at.architecture ? at.drawingAt : at.chartAt) >= 0;
  char kind;
  if (!at.architecture) {
    kind = roll < 40 ? 'T' : roll < 55 ? 'S' : roll < 65 ? 'K' : roll < 72 ? 'N' : 'C';
  } else {
    kind = roll < 40 ? 'D' : roll < 55 ? 'A' : roll < 65 ? 'U' : roll < 72 ? 'N' : 'C';
  }
  // Ctrl+S without a file asks for one; there is no autosave without one.
  if (!titled && (kind == 'S' || kind == 'K')) kind = 'W';
  if (!titled && (kind == 'A' || kind == 'U')) kind = 'V';
  // A new document or a switch with unsaved work would ask first; clean ticks come only when
  // nothing is unsaved.
  if (kind == 'C' && roll >= 90) kind = 'M';
  if ((kind == 'C' || kind == 'M' || kind == 'N') && at.unsaved) kind = at.architecture ? 'D' : 'T';
  return kind;
}

// The child: works until killed.
[[noreturn]] void work(const Paths& paths, const QString& logPath, const Project& base,
                       const ArchDoc& shapes, long firstVersion, Session at, quint32 seed) {
  const int fd =
      ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) ::_exit(5);
  Storage& storage = Storage::instance();
  storage.resetForTests();
  storage.init();
  QRandomGenerator rng(seed);
  const auto diagramAt = [&shapes](long v) {
    ArchShape first = shapes.shapes[0];
    first.text = QStringLiteral("a%1").arg(v);
    return shapes.replaceShape(first);
  };
  const auto project = [&] {
    return base.copyWith(
        {.name = QStringLiteral("v%1").arg(at.chart), .arch = diagramAt(at.diagram)});
  };
  const auto place = [&]() -> SessionPlace {
    if (!at.architecture) return {};
    return {.architecture = true, .archPath = paths.drawing(at.drawingAt)};
  };
  try {
    for (long v = firstVersion;; ++v) {
      const char kind = nextStep(at, rng.bounded(100));
      logLine(fd, kind, 'b', v);
      // Every tick names the chart's path, and the diagram's in the architecture module.
      const std::optional<QString> chartPath = paths.chart(at.chartAt);
      switch (kind) {
        case 'T':
          at.chart = v;
          storage.writeAutosave(project(), false, chartPath);
          at.unsaved = true;
          break;
        case 'D':
          at.diagram = v;
          storage.writeAutosave(project(), false, chartPath, place());
          at.unsaved = true;
          break;
        case 'N':
          if (at.architecture) {
            at.diagram = v;
            at.drawingAt = -1;
          } else {
            at.chart = v;
            at.chartAt = -1;
          }
          storage.writeAutosave(project(), true, paths.chart(at.chartAt), place());
          break;
        case 'M':
          at.architecture = !at.architecture;
          [[fallthrough]];
        case 'C':
          storage.writeAutosave(project(), true, chartPath, place());
          break;
        case 'W':
          at.chartSaved();
          [[fallthrough]];
        case 'S':
          at.chart = v;
          storage.saveProject(paths.charts[at.chartAt], project());
          at.unsaved = false;
          break;
        case 'K':
          at.chart = v;
          storage.writeDocument(*chartPath, project().encode(false).toUtf8());
          storage.writeAutosave(project(), true, chartPath);
          at.unsaved = false;
          break;
        case 'V':
          at.drawingSaved();
          [[fallthrough]];
        case 'A':
          // As "保存" of a diagram: the record names the diagram's path.
          at.diagram = v;
          storage.writeDocument(paths.drawings[at.drawingAt], diagramAt(v).encode().toUtf8(), true);
          storage.writeAutosave(project(), true, paths.drawings[at.drawingAt], place());
          at.unsaved = false;
          break;
        default:  // 'U', the autosave, names the chart's path as every tick does
          at.diagram = v;
          storage.writeDocument(paths.drawings[at.drawingAt], diagramAt(v).encode().toUtf8(), true);
          storage.writeAutosave(project(), true, chartPath, place());
          at.unsaved = false;
          break;
      }
      logLine(fd, kind, 'e', v);
    }
  } catch (const AppError& e) {
    std::fprintf(stderr, "child: %s\n", e.message().toLocal8Bit().constData());
    ::_exit(3);
  }
}

std::vector<Op> readLog(const QString& logPath) {
  std::vector<Op> ops;
  QFile f(logPath);
  if (!f.open(QIODevice::ReadOnly)) return ops;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3) continue;
    const char kind = parts[0].at(0);
    const long version = parts[2].toLong();
    if (parts[1] == "b") {
      ops.push_back({kind, false, version});
    } else if (!ops.empty()) {
      ops.back().ended = true;
    }
  }
  return ops;
}

int leftoversIn(const QString& folder) {
  return static_cast<int>(
      QDir(folder).entryList({QStringLiteral("*.zqv-tmp")}, QDir::Files | QDir::Hidden).size());
}

bool savesChart(char kind) { return kind == 'S' || kind == 'W' || kind == 'K'; }
bool savesDiagram(char kind) { return kind == 'A' || kind == 'V' || kind == 'U'; }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  const QString root =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/dev/shm/storage-kill-harness");
  QDir(root).removeRecursively();
  QDir().mkpath(root + QStringLiteral("/docs"));
  qputenv("APPDATA", QFile::encodeName(root));
  Paths paths;
  paths.charts[0] = root + QStringLiteral("/docs/line.seq.json");
  paths.charts[1] = root + QStringLiteral("/docs/line-copy.seq.json");
  paths.drawings[0] = root + QStringLiteral("/docs/plant.arch.json");
  paths.drawings[1] = root + QStringLiteral("/docs/plant-copy.arch.json");
  const QString logPath = root + QStringLiteral("/round.log");

  const Project base = bench_charts::chart(5000);
  const ArchDoc shapes = diagram(5000);
  std::printf("chart %lld bytes, snapshot %lld bytes\n",
              static_cast<long long>(base.encode(false).toUtf8().size()),
              static_cast<long long>(base.copyWith({.arch = shapes}).encode(true).toUtf8().size()));

  // Every version saved to each path, in order.
  std::map<QString, std::vector<long>> histories;
  Session at;
  // The unsaved version whose snapshot was written, 0 for none, of the current module.
  long pending = 0;
  std::map<std::string, int> faults;
  int round = 0;
  std::string lastOps;
  struct Counter {
    std::map<std::string, int>& faults;
    const int& round;
    const std::string& ops;
    int& operator[](const std::string& kind) {
      std::printf("round %d: FAULT %s after %s\n", round + 1, kind.c_str(), ops.c_str());
      std::fflush(stdout);
      return faults[kind];
    }
  } fault{faults, round, lastOps};
  std::map<char, int> killedIn;
  int leftoverRounds = 0, leftoverFiles = 0, offered = 0, offeredInArchitecture = 0;
  QRandomGenerator rng(20261218);
  long nextVersion = 1;

  for (; round < rounds; ++round) {
    QFile::remove(logPath);
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
      // A child outliving a stopped harness would go on writing into the next run's files.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() == 1) ::_exit(6);
      work(paths, logPath, base, shapes, nextVersion, at, rng.generate());
    }
    const long delayUs = 20000 + static_cast<long>(rng.bounded(600000u));
    const timespec pause{delayUs / 1000000, (delayUs % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
      std::printf("  child status %d\n", status);
      ++fault["child ended on its own"];
      continue;
    }

    const auto faultCount = [&] {
      int n = 0;
      for (const auto& [k, c] : faults) n += c;
      return n;
    };
    const int faultsSeen = faultCount();
    const std::vector<Op> ops = readLog(logPath);
    lastOps.clear();
    for (const Op& op : ops) {
      lastOps += op.kind;
      lastOps += std::to_string(op.version);
      lastOps += op.ended ? " " : "(killed) ";
    }
    std::optional<Op> inFlight;
    if (!ops.empty()) {
      nextVersion = ops.back().version + 1;
      if (!ops.back().ended) {
        ++killedIn[ops.back().kind];
        inFlight = ops.back();
      }
    } else {
      ++killedIn['-'];
    }
    // The finished steps, replayed on the parent's copy of the session.
    for (const Op& op : ops) {
      if (!op.ended) continue;
      switch (op.kind) {
        case 'T':
          at.chart = op.version;
          at.unsaved = true;
          pending = op.version;
          break;
        case 'D':
          at.diagram = op.version;
          at.unsaved = true;
          pending = op.version;
          break;
        case 'N':
          if (at.architecture) {
            at.diagram = op.version;
            at.drawingAt = -1;
          } else {
            at.chart = op.version;
            at.chartAt = -1;
          }
          break;
        case 'M':
          at.architecture = !at.architecture;
          break;
        case 'W':
        case 'S':
        case 'K':
          if (op.kind == 'W') at.chartSaved();
          at.chart = op.version;
          histories[paths.charts[at.chartAt]].push_back(op.version);
          at.unsaved = false;
          pending = 0;
          break;
        case 'V':
        case 'A':
        case 'U':
          if (op.kind == 'V') at.drawingSaved();
          at.diagram = op.version;
          histories[paths.drawings[at.drawingAt]].push_back(op.version);
          at.unsaved = false;
          pending = 0;
          break;
        default:
          break;
      }
    }
    // A save killed midway may have put its document in place: then it counts as made, and the
    // session carries on from it (a first save with its new path).
    std::optional<QString> inFlightFile;
    if (inFlight && (savesChart(inFlight->kind) || savesDiagram(inFlight->kind))) {
      Session saved = at;
      if (inFlight->kind == 'W') saved.chartSaved();
      if (inFlight->kind == 'V') saved.drawingSaved();
      inFlightFile = savesChart(inFlight->kind) ? paths.charts[saved.chartAt]
                                                : paths.drawings[saved.drawingAt];
    }

    // The documents and their backups.
    for (const QString& file :
         {paths.charts[0], paths.charts[1], paths.drawings[0], paths.drawings[1]}) {
      std::vector<long>& history = histories[file];
      const bool chart = file.endsWith(QStringLiteral(".seq.json"));
      const bool beingWritten = inFlightFile == file;
      if (history.empty() && !beingWritten) continue;
      const auto bytes = fileio::readWhole(file);
      const std::optional<long> held =
          bytes ? (chart ? chartVersion(*bytes) : diagramVersion(*bytes)) : std::nullopt;
      const std::string what = QFileInfo(file).fileName().toStdString();
      if (!held) {
        if (!history.empty()) ++fault[what + " missing or torn"];
        continue;
      }
      if (beingWritten && *held == inFlight->version) {
        history.push_back(*held);
        if (inFlight->kind == 'W') at.chartSaved();
        if (inFlight->kind == 'V') at.drawingSaved();
        if (chart) {
          at.chart = *held;
        } else {
          at.diagram = *held;
        }
        at.unsaved = false;
        pending = 0;
      } else if (history.empty() || *held != history.back()) {
        ++fault[what + " lost its last saved version"];
        continue;
      }
      if (history.size() < 2) continue;
      const auto backup = fileio::readWhole(file + QStringLiteral(".bak"));
      const std::optional<long> kept =
          backup ? (chart ? chartVersion(*backup) : diagramVersion(*backup)) : std::nullopt;
      if (!kept) {
        ++fault[what + " backup missing or torn"];
      } else if (*kept != history[history.size() - 2] && *kept != *held) {
        ++fault[what + " backup lost the version before"];
      }
    }
    // A step killed midway leaves the program's state as it was before it, but for the version
    // it was making: the next start goes on from the work as the snapshot has it.
    const auto onDisk = [&](const QString& file) -> long {
      const std::vector<long>& h = histories[file];
      return h.empty() ? 0 : h.back();
    };

    // What the next start offers.
    Storage& storage = Storage::instance();
    storage.resetForTests();
    std::optional<RecoveryInfo> info;
    try {
      info = storage.checkRecovery();
    } catch (const AppError&) {
      ++fault["recovery check failed"];
    }
    const auto snapshotBytes = fileio::readWhole(storage.currentFile);
    if (snapshotBytes && !chartVersion(*snapshotBytes)) ++fault["snapshot torn"];
    if (const auto record = fileio::readWhole(storage.sessionFile)) {
      try {
        json::parse(record->toStdString());
      } catch (const AppError&) {
        ++fault["session record torn"];
      }
    }
    const std::optional<QString> chartPath = paths.chart(at.chartAt);
    const std::optional<QString> drawingPath = paths.drawing(at.drawingAt);
    std::optional<long> offeredVersion;
    if (info) {
      ++offered;
      if (info->architecture) ++offeredInArchitecture;
      const QByteArray text = info->snapshotText.toUtf8();
      offeredVersion = info->architecture ? snapshotDiagramVersion(text) : chartVersion(text);
      if (!offeredVersion) {
        ++fault["offered a snapshot that does not decode"];
      } else if (!info->architecture && info->projectPath &&
                 *offeredVersion < onDisk(*info->projectPath)) {
        ++fault["offered a snapshot older than the chart"];
      } else if (info->architecture && info->archPath &&
                 *offeredVersion < onDisk(*info->archPath)) {
        ++fault["offered a snapshot older than the diagram"];
      }
      // Work the snapshot holds that is in no document: the unsaved steps, or a step of
      // unsaved work killed after its snapshot was in place.
      const bool unsavedStepInFlight = inFlight &&
                                       (inFlight->kind == 'T' || inFlight->kind == 'D') &&
                                       offeredVersion == inFlight->version;
      if (pending == 0 && !unsavedStepInFlight) ++fault["offered work that a document holds"];
    }
    // A step of unsaved work killed after its snapshot was in place left newer work on disk
    // than any document holds: that is what the next start must offer.
    if (inFlight && (inFlight->kind == 'T' || inFlight->kind == 'D') && snapshotBytes) {
      const std::optional<long> written = inFlight->kind == 'T'
                                              ? chartVersion(*snapshotBytes)
                                              : snapshotDiagramVersion(*snapshotBytes);
      if (written == inFlight->version) pending = inFlight->version;
    }
    if (pending != 0) {
      if (!info || !offeredVersion || *offeredVersion < pending) {
        ++fault["unsaved changes not offered"];
      } else if (info->architecture != at.architecture) {
        ++fault["unsaved changes offered in the other module"];
      } else if (!at.architecture && info->projectPath != chartPath) {
        ++fault["unsaved chart offered without its path"];
      } else if (at.architecture && info->archPath != drawingPath) {
        ++fault["unsaved diagram offered without its path"];
      }
    }
    // A restart after unsaved work killed midway goes on as if it had been restored.
    if (inFlight && (inFlight->kind == 'T' || inFlight->kind == 'D') &&
        pending == inFlight->version) {
      at.unsaved = true;
      if (inFlight->kind == 'T') {
        at.chart = pending;
      } else {
        at.diagram = pending;
      }
    }
    if (faultsSeen != faultCount()) {
      const auto v = [](const std::optional<QByteArray>& b, bool diagram) {
        if (!b) return std::string("none");
        const std::optional<long> n = diagram ? diagramVersion(*b) : chartVersion(*b);
        return n ? std::to_string(*n) : std::string("torn");
      };
      const auto record = fileio::readWhole(storage.sessionFile);
      std::printf(
          "  charts %s/%s, diagrams %s/%s, snapshot %s, offered %s, pending %ld, module %s,"
          " record %s\n",
          v(fileio::readWhole(paths.charts[0]), false).c_str(),
          v(fileio::readWhole(paths.charts[1]), false).c_str(),
          v(fileio::readWhole(paths.drawings[0]), true).c_str(),
          v(fileio::readWhole(paths.drawings[1]), true).c_str(), v(snapshotBytes, false).c_str(),
          offeredVersion ? std::to_string(*offeredVersion).c_str() : "nothing", pending,
          at.architecture ? "architecture" : "timing", record ? record->constData() : "none");
      std::fflush(stdout);
    }
    // The next round starts as the program would after the user restored the work on offer or
    // had nothing to restore: the snapshot stays (after restoring, the tick rewrites it).

    const int left = leftoversIn(root + QStringLiteral("/docs")) +
                     leftoversIn(root + QStringLiteral("/ZQV/autosave"));
    if (left > 0) {
      ++leftoverRounds;
      leftoverFiles += left;
    }
    if ((round + 1) % 100 == 0) {
      std::printf("round %d: %d faults so far\n", round + 1, faultCount());
      std::fflush(stdout);
    }
  }

  int total = 0;
  std::printf("rounds: %d, recovery offered after %d (%d in the architecture module)\n", rounds,
              offered, offeredInArchitecture);
  std::printf("killed inside:");
  for (const auto& [kind, n] : killedIn) std::printf(" %c %d", kind, n);
  std::printf("\nrounds with temporary files left beside the files: %d (%d files)\n",
              leftoverRounds, leftoverFiles);
  for (const auto& [kind, n] : faults) {
    std::printf("FAULT %s: %d\n", kind.c_str(), n);
    total += n;
  }
  std::printf("faults: %d\n", total);
  return total == 0 ? 0 : 1;
}
