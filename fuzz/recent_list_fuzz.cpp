// The recent-documents list read from any bytes of recent.json: it never throws, holds only
// entries with a path and a module, newest first, and the list as the program writes it back
// reads as the same list.
#include "fuzz_support.h"
#include "persistence/recent_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QList<RecentDoc> list = RecentStore::parse(fuzz::bytes(data, size));
  Json written = Json::array();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const RecentDoc& d = list[i];
    fuzz::require(!d.path.isEmpty() && !d.moduleId.isEmpty(), "entries have a path and a module");
    fuzz::require(i == 0 || list[i - 1].atMs >= d.atMs, "the list is newest first");
    written.push_back(d.toJson());
  }
  const std::string text = json::encodeCompact(written);
  fuzz::require(RecentStore::parse(QByteArray::fromStdString(text)) == list,
                "the list as written reads back unchanged", QString::fromStdString(text));
  return 0;
}
