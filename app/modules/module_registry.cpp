// The module list and its lookups.
#include "modules/module_registry.h"

// The list is built on the first call, and that initialisation is thread-safe. It is const and
// lives until the program ends, so pointers to its entries can be kept. The two entries marked
// true are the ones moduleOf can return.
const QList<ZqvModule>& allModules() {
  static const QList<ZqvModule> modules = {
      {QStringLiteral("architecture"), QStringLiteral("架构图"), QStringLiteral("架构图"),
       QStringLiteral("account_tree_outlined"), 0xFF34D399, QStringLiteral(".arch.json"), true,
       QStringLiteral("未命名-架构图"), QStringLiteral("手绘识别 · 图形库")},
      {QStringLiteral("sequence"), QStringLiteral("时序图"), QStringLiteral("时序图"),
       QStringLiteral("waterfall_chart"), 0xFF4CC9F0, QStringLiteral(".seq.json"), true,
       QStringLiteral("未命名-时序图"), QStringLiteral("PLC 节拍 · 三视图")},
      {QStringLiteral("elec"), QStringLiteral("电器原理图"), QStringLiteral("电气"),
       QStringLiteral("electric_bolt"), 0xFFFFB020, QStringLiteral(".elec.json"), false,
       QStringLiteral("未命名-电气原理图"), QStringLiteral("符号 · 连线 · 线号")},
      {QStringLiteral("io"), QStringLiteral("IO 表"), QStringLiteral("IO表"),
       QStringLiteral("grid_on"), 0xFFA78BFA, QStringLiteral(".io.json"), false,
       QStringLiteral("未命名-IO表"), QStringLiteral("点位 · 符号 · 注释")},
      {QStringLiteral("topo"), QStringLiteral("拓扑图"), QStringLiteral("拓扑"),
       QStringLiteral("hub_outlined"), 0xFFF472B6, QStringLiteral(".topo.json"), false,
       QStringLiteral("未命名-拓扑图"), QStringLiteral("网络设备 · 链路")},
      {QStringLiteral("pid"), QStringLiteral("PID 图"), QStringLiteral("PID"),
       QStringLiteral("plumbing"), 0xFFFF8A5C, QStringLiteral(".pid.json"), false,
       QStringLiteral("未命名-PID图"), QStringLiteral("管道 · 仪表 · 回路")},
  };
  return modules;
}

// A linear search with an exact, case-sensitive match. It returns a pointer into the static list,
// which the caller must not delete, or null for an unknown id.
const ZqvModule* moduleById(const QString& id) {
  for (const ZqvModule& m : allModules()) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// The home screen belongs to no module, so callers must expect null. The ids here have to match
// those in allModules().
const ZqvModule* moduleOf(AppMode mode) {
  switch (mode) {
    case AppMode::home:
      return nullptr;
    case AppMode::sequence:
      return moduleById(QStringLiteral("sequence"));
    case AppMode::architecture:
      return moduleById(QStringLiteral("architecture"));
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

// Without a module the label is the application name alone; for the sequence mode it ends in
// "时序图设计".
QString appModeLabel(AppMode mode) {
  const ZqvModule* m = moduleOf(mode);
  if (!m) return QStringLiteral("ZQV岚朴");
  return QStringLiteral("ZQV岚朴 · ") + m->title + QStringLiteral("设计");
}
