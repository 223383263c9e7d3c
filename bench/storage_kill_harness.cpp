// Kills a working session at random moments and checks that no version the user had is lost. Not
// a benchmark and not part of the tests (one round takes a second or so): run it by hand,
//   storage_kill_harness ROUNDS [FOLDER]
// Each round forks a child that works on a 5,000-action timing chart (whose snapshot carries a
// 5,000-shape diagram) and a 5,000-shape diagram file: periodic snapshots with unsaved changes,
// saves, the snapshot after a save, and saves of the diagram, in a random order, until the parent
// kills it with SIGKILL after a random time. The files carry over from round to round. After each
// kill the parent checks what the next start would find:
//   - each document holds the last version whose save finished, or the one being saved;
//   - its backup holds the version before that (or the same, killed between backup and rename);
//   - every file decodes, the session record parses;
//   - a recovery offered under the chart's path is never older than the chart on disk;
//   - unsaved changes whose snapshot was written are offered, unless a later save holds them.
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

struct Op {
  char kind;  // T: snapshot with unsaved changes, C: the snapshot after a save, S: save, A: diagram
  bool ended;
  long version;
};

void logLine(int fd, char kind, char phase, long version) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%c %c %ld\n", kind, phase, version);
  if (::write(fd, line, static_cast<size_t>(n)) != n) ::_exit(4);
}

// The child: works until killed. `saved` is the chart version on disk when the round starts and
// `pending` whether the snapshot holds unsaved changes then.
[[noreturn]] void work(const QString& chart, const QString& drawing, const QString& logPath,
                       const Project& base, const ArchDoc& shapes, long firstVersion, long saved,
                       bool pending, quint32 seed) {
  const int fd =
      ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) ::_exit(5);
  Storage& storage = Storage::instance();
  storage.resetForTests();
  storage.init();
  QRandomGenerator rng(seed);
  const auto withDiagramText = [&shapes](long v) {
    ArchShape first = shapes.shapes[0];
    first.text = QStringLiteral("a%1").arg(v);
    return shapes.replaceShape(first);
  };
  const auto chartAt = [&](long v) {
    return base.copyWith({.name = QStringLiteral("v%1").arg(v), .arch = withDiagramText(v)});
  };
  try {
    for (long v = firstVersion;; ++v) {
      const quint32 roll = rng.bounded(100);
      char kind;
      if (pending) {
        kind = roll < 50 ? 'T' : roll < 85 ? 'S' : 'A';
      } else {
        kind = roll < 40 ? 'T' : roll < 65 ? 'C' : roll < 85 ? 'S' : 'A';
      }
      logLine(fd, kind, 'b', v);
      switch (kind) {
        case 'T':
          storage.writeAutosave(chartAt(v), false, chart);
          pending = true;
          break;
        case 'C':
          storage.writeAutosave(chartAt(saved), true, chart);
          break;
        case 'S':
          storage.saveProject(chart, chartAt(v));
          saved = v;
          pending = false;
          break;
        default:
          storage.writeDocument(drawing, withDiagramText(v).encode().toUtf8());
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
  const QString root =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/dev/shm/storage-kill-harness");
  QDir(root).removeRecursively();
  QDir().mkpath(root + QStringLiteral("/docs"));
  qputenv("APPDATA", QFile::encodeName(root));
  const QString chart = root + QStringLiteral("/docs/line.seq.json");
  const QString drawing = root + QStringLiteral("/docs/plant.arch.json");
  const QString logPath = root + QStringLiteral("/round.log");

  const Project base = bench_charts::chart(5000);
  const ArchDoc shapes = diagram(5000);
  std::printf("chart %lld bytes, snapshot %lld bytes\n",
              static_cast<long long>(base.encode(false).toUtf8().size()),
              static_cast<long long>(base.copyWith({.arch = shapes}).encode(true).toUtf8().size()));

  std::vector<long> chartHistory, drawingHistory;
  long pending = 0;  // the unsaved version whose snapshot was written, 0 for none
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
  int leftoverRounds = 0, leftoverFiles = 0, offered = 0;
  QRandomGenerator rng(20261217);
  long nextVersion = 1;

  for (; round < rounds; ++round) {
    QFile::remove(logPath);
    const long saved = chartHistory.empty() ? 0 : chartHistory.back();
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
      // A child outliving a stopped harness would go on writing into the next run's files.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() == 1) ::_exit(6);
      work(chart, drawing, logPath, base, shapes, nextVersion, saved, pending != 0, rng.generate());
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

    const int faultsSeen = [&] {
      int n = 0;
      for (const auto& [k, c] : faults) n += c;
      return n;
    }();
    const std::vector<Op> ops = readLog(logPath);
    lastOps.clear();
    for (const Op& op : ops) {
      lastOps += op.kind;
      lastOps += std::to_string(op.version);
      lastOps += op.ended ? " " : "(killed) ";
    }
    if (!ops.empty()) {
      nextVersion = ops.back().version + 1;
      if (!ops.back().ended) ++killedIn[ops.back().kind];
    } else {
      ++killedIn['-'];
    }
    // What the round's finished operations did, in order.
    std::optional<long> inFlightSave, inFlightDrawing;
    for (const Op& op : ops) {
      if (!op.ended) {
        if (op.kind == 'S') inFlightSave = op.version;
        if (op.kind == 'A') inFlightDrawing = op.version;
        continue;
      }
      if (op.kind == 'T') pending = op.version;
      if (op.kind == 'S') {
        chartHistory.push_back(op.version);
        pending = 0;
      }
      if (op.kind == 'A') drawingHistory.push_back(op.version);
    }

    // The documents and their backups.
    const auto checkDocument = [&](const QString& file, std::vector<long>& history,
                                   const std::optional<long>& inFlight, auto versionOf,
                                   const char* what) {
      if (history.empty() && !inFlight) return;
      const auto bytes = fileio::readWhole(file);
      const std::optional<long> held = bytes ? versionOf(*bytes) : std::nullopt;
      if (!held) {
        if (!history.empty()) ++fault[std::string(what) + " missing or torn"];
        return;
      }
      if (inFlight && *held == *inFlight) {
        history.push_back(*held);
      } else if (history.empty() || *held != history.back()) {
        ++fault[std::string(what) + " lost its last saved version"];
        return;
      }
      if (history.size() < 2) return;
      const auto backup = fileio::readWhole(file + QStringLiteral(".bak"));
      const std::optional<long> kept = backup ? versionOf(*backup) : std::nullopt;
      if (!kept) {
        ++fault[std::string(what) + " backup missing or torn"];
      } else if (*kept != history[history.size() - 2] && *kept != *held) {
        ++fault[std::string(what) + " backup lost the version before"];
      }
    };
    checkDocument(chart, chartHistory, inFlightSave, chartVersion, "chart");
    checkDocument(drawing, drawingHistory, inFlightDrawing, diagramVersion, "diagram");
    const long onDisk = chartHistory.empty() ? 0 : chartHistory.back();
    // A save in flight whose document made it holds the unsaved changes before it.
    if (pending != 0 && onDisk > pending) pending = 0;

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
    if (info) {
      ++offered;
      const std::optional<long> s = chartVersion(info->snapshotText.toUtf8());
      if (info->projectPath == chart && s && *s < onDisk)
        ++fault["offered a snapshot older than the chart"];
      if (pending != 0 && (!s || *s < pending)) ++fault["unsaved changes not offered"];
    } else if (pending != 0) {
      ++fault["unsaved changes not offered"];
    }
    if (faultsSeen != [&] {
          int n = 0;
          for (const auto& [k, c] : faults) n += c;
          return n;
        }()) {
      const auto v = [](const std::optional<QByteArray>& b, bool diagram) {
        if (!b) return std::string("none");
        const std::optional<long> n = diagram ? diagramVersion(*b) : chartVersion(*b);
        return n ? std::to_string(*n) : std::string("torn");
      };
      const auto record = fileio::readWhole(storage.sessionFile);
      std::printf(
          "  chart %s, .bak %s, snapshot %s, offered %s, pending %ld, history %ld/%ld,"
          " record %s\n",
          v(fileio::readWhole(chart), false).c_str(),
          v(fileio::readWhole(chart + QStringLiteral(".bak")), false).c_str(),
          v(snapshotBytes, false).c_str(),
          info ? v(info->snapshotText.toUtf8(), false).c_str() : "nothing", pending,
          chartHistory.empty() ? -1 : chartHistory.back(),
          chartHistory.size() > 1 ? chartHistory[chartHistory.size() - 2] : -1,
          record ? record->constData() : "none");
      std::fflush(stdout);
    }
    // The next round starts as the program would after the user restored or declined: the
    // snapshot stays (as after restoring, the tick rewrites it), pending as found.

    const int left = leftoversIn(root + QStringLiteral("/docs")) +
                     leftoversIn(root + QStringLiteral("/ZQV/autosave"));
    if (left > 0) {
      ++leftoverRounds;
      leftoverFiles += left;
    }
    if ((round + 1) % 100 == 0) {
      int total = 0;
      for (const auto& [k, n] : faults) total += n;
      std::printf("round %d: %d faults so far\n", round + 1, total);
      std::fflush(stdout);
    }
  }

  int total = 0;
  std::printf("rounds: %d, recovery offered after %d\n", rounds, offered);
  std::printf(
      "killed inside: snapshot %d, clean snapshot %d, save %d, diagram save %d, between %d\n",
      killedIn['T'], killedIn['C'], killedIn['S'], killedIn['A'], killedIn['-']);
  std::printf("rounds with temporary files left beside the files: %d (%d files)\n", leftoverRounds,
              leftoverFiles);
  for (const auto& [kind, n] : faults) {
    std::printf("FAULT %s: %d\n", kind.c_str(), n);
    total += n;
  }
  std::printf("faults: %d\n", total);
  return total == 0 ? 0 : 1;
}
