// ArchDoc::decode on any bytes (*.arch.json files): a diagram it accepts can be saved, and the
// saved text opens again as the same diagram. Both writers (text and tree) agree, and so do both
// readers: the text read in place and its tree give the same diagram or the same message.
#include <optional>

#include "arch/arch_models.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  std::optional<ArchDoc> opened;
  const QString inPlace = fuzz::outcome([&] { return *(opened = ArchDoc::decode(text)); });
  // The tree reader takes any value; a top level that is no object is decode's own refusal.
  const QString fromTree = fuzz::outcome([&] {
    const Json j = json::parse(text);
    if (!j.is_object()) throw AppError(QStringLiteral("文件内容不是 JSON 对象"));
    return ArchDoc::fromJson(j);
  });
  fuzz::require(inPlace == fromTree, "the text read in place gives what its tree gives",
                inPlace + QStringLiteral("\n") + fromTree);
  if (!opened) return 0;
  const ArchDoc& doc = *opened;
  const QString saved = fuzz::must("an opened diagram can be saved", [&] { return doc.encode(); });
  const QString tree = fuzz::must("an opened diagram can be built as a tree",
                                  [&] { return json::encodeQ(doc.toJson()); });
  fuzz::require(tree == saved, "the text and the tree writer agree", saved);
  const ArchDoc reopened = fuzz::must("a saved diagram opens again",
                                      [&] { return ArchDoc::decode(saved.toStdString()); });
  fuzz::require(reopened.encode() == saved, "a saved diagram reopens unchanged", saved);
  return 0;
}
