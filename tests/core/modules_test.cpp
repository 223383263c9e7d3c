// The module registry: its order, the lookups by id and by mode, and the window-title prefixes.
#include <gtest/gtest.h>

#include "modules/module_registry.h"

namespace {

// Ids and extensions are collected in registry order and compared as whole lists, so adding,
// removing or reordering a module fails here.
TEST(ModuleRegistry, SixModulesOfWhichTheFirstTwoCanBeEntered) {
  QStringList ids;
  QStringList extensions;
  for (const ZqvModule& m : allModules()) {
    ids << m.id;
    extensions << m.extension;
    EXPECT_EQ(m.available, m.id == "architecture" || m.id == "sequence") << m.id.toStdString();
  }
  EXPECT_EQ(ids, (QStringList{"architecture", "sequence", "elec", "io", "topo", "pid"}));
  EXPECT_EQ(extensions, (QStringList{".arch.json", ".seq.json", ".elec.json", ".io.json",
                                     ".topo.json", ".pid.json"}));
}

// Matching is case-sensitive, and an empty or unknown id gives a null pointer rather than a
// default module.
TEST(ModuleRegistry, LookupByIdIsExact) {
  ASSERT_NE(moduleById("pid"), nullptr);
  EXPECT_EQ(moduleById("pid")->title, QStringLiteral("PID 图"));
  EXPECT_FALSE(moduleById("pid")->available);
  EXPECT_EQ(moduleById("Sequence"), nullptr);
  EXPECT_EQ(moduleById(""), nullptr);
  EXPECT_EQ(moduleById("sketch"), nullptr);
}

TEST(ModuleRegistry, ModeGivesModuleAndTitlePrefix) {
  EXPECT_EQ(moduleOf(AppMode::home), nullptr);
  // This compares pointers, so both lookups must return the same registry entry, not equal copies.
  EXPECT_EQ(moduleOf(AppMode::sequence), moduleById("sequence"));
  EXPECT_EQ(moduleOf(AppMode::architecture), moduleById("architecture"));
  // Home has no module, so its label is the bare prefix. The other modes add a separator and their
  // own text to it.
  EXPECT_EQ(appModeLabel(AppMode::home), QStringLiteral("ZQV岚朴"));
  EXPECT_EQ(appModeLabel(AppMode::sequence), QStringLiteral("ZQV岚朴 · 时序图设计"));
  EXPECT_EQ(appModeLabel(AppMode::architecture), QStringLiteral("ZQV岚朴 · 架构图设计"));
}

}  // namespace
