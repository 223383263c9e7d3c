// Project::decode on any bytes (document files, the recovery snapshot, the older combined form):
// a document it accepts can be saved, with and without its architecture part, and the saved text
// opens again as the same document. Both writers (text and tree) agree, and reading the parsed
// text in place gives what reading its tree gives (the AI reply's way), document or message.
#include <optional>

#include "fuzz_support.h"
#include "model/models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  std::optional<Project> opened;
  const QString inPlace = fuzz::outcome([&] { return *(opened = Project::decode(text)); });
  const QString fromTree = fuzz::outcome([&] { return Project::fromJson(json::parse(text)); });
  fuzz::require(inPlace == fromTree, "the text read in place gives what its tree gives",
                inPlace + QStringLiteral("\n") + fromTree);
  if (!opened) return 0;
  const Project& project = *opened;
  for (const bool includeArch : {true, false}) {
    const QString saved =
        fuzz::must("an opened document can be saved", [&] { return project.encode(includeArch); });
    const QString tree = fuzz::must("an opened document can be built as a tree",
                                    [&] { return json::encodeQ(project.toJson(includeArch)); });
    fuzz::require(tree == saved, "the text and the tree writer agree", saved);
    const Project reopened = fuzz::must("a saved document opens again",
                                        [&] { return Project::decode(saved.toStdString()); });
    fuzz::require(reopened.encode(includeArch) == saved, "a saved document reopens unchanged",
                  saved);
  }
  return 0;
}
