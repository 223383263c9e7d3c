// Timing charts shaped like the ones users draw, for the tests and the benchmarks that must take
// the path a user's document takes: actions with names as long as a station's step is written,
// arcs from a few degrees to a good part of the cycle, and each action following the one before.
#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>

#include "model/models.h"

namespace user_charts {

// `count` actions over up to 24 lanes of 8 stations, action i following action i - 1 (finish to
// start, every tenth start to start): a chain around the cycle and round again, saved in `view`.
inline Project chain(int count, ViewMode view = ViewMode::bar) {
  static const char* const kSteps[] = {"气缸伸出夹紧工件", "机械手下降取料", "真空吸盘吸附",
                                       "传送带送料到位", "伺服电机旋转定位", "视觉相机拍照检测",
                                       "顶升机构上升", "焊接头下压焊接"};
  QList<Station> stations;
  for (int s = 0; s < 8; ++s) {
    stations.append(Station{QStringLiteral("ST%1").arg(s + 1),
                            QStringLiteral("%1号工位").arg(s + 1), s,
                            0xFF000000u | (0x4CC9F0u + 0x1F3A57u * static_cast<quint32>(s))});
  }
  const int lanes = std::clamp(count, 1, 24);
  QList<Action> actions;
  actions.reserve(count);
  for (int i = 0; i < count; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    a.name = QStringLiteral("%1号工位 %2 %3")
                 .arg(i % 8 + 1)
                 .arg(QString::fromUtf8(kSteps[(i * 5) % 8]))
                 .arg(i + 1);
    a.stationId = stations[i % 8].id;
    a.startAngle = std::fmod(i * 23.0, 340.0);
    a.durationAngle = 8 + (i * 13) % 52;  // 8° to 59°
    a.layer = i % lanes;
    if (i > 0) {
      a.deps.append(Dependency{QStringLiteral("A%1").arg(i), a.id,
                               i % 10 == 0 ? DepType::ss : DepType::fs, 0, 0});
    }
    actions.append(a);
  }
  Project p = Project::demo().copyWith({.stations = stations, .actions = ActionList{actions}});
  p.name = QStringLiteral("节拍链 %1").arg(count);
  p.viewState.mode = view;
  p.viewState.zoom = 1;
  return p;
}

}  // namespace user_charts
