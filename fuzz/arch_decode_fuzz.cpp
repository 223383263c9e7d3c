// ArchDoc::decode on any bytes (*.arch.json files): a diagram it accepts can be saved, and the
// saved text opens again as the same diagram. Both writers (text and tree) agree.
#include "arch/arch_models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ArchDoc doc;
  try {
    doc = ArchDoc::decode(fuzz::text(data, size));
  } catch (const AppError&) {
    return 0;
  }
  const QString saved = fuzz::must("an opened diagram can be saved", [&] { return doc.encode(); });
  const QString tree = fuzz::must("an opened diagram can be built as a tree",
                                  [&] { return json::encodeQ(doc.toJson()); });
  fuzz::require(tree == saved, "the text and the tree writer agree", saved);
  const ArchDoc reopened = fuzz::must("a saved diagram opens again",
                                      [&] { return ArchDoc::decode(saved.toStdString()); });
  fuzz::require(reopened.encode() == saved, "a saved diagram reopens unchanged", saved);
  return 0;
}
