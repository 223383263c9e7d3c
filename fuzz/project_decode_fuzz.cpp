// Project::decode on any bytes (document files, the recovery snapshot, the older combined form):
// a document it accepts can be saved, with and without its architecture part, and the saved text
// opens again as the same document. Both writers (text and tree) agree, and reading the actions
// apart from the rest of the text gives what reading the whole tree gives.
#include <optional>

#include "fuzz_support.h"
#include "model/models.h"

namespace {

// What reading the text gives: the saved form of the document, or the error's message.
template <class Read>
QString outcome(Read read) {
  try {
    return read().encode(true);
  } catch (const AppError& e) {
    return QStringLiteral("error: ") + e.message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  // The actions are parsed apart from the rest of the text; that must change nothing, neither
  // the document nor which error is reported.
  std::optional<Project> opened;
  const QString apart = outcome([&] { return *(opened = Project::decode(text)); });
  const QString whole = outcome([&] { return Project::fromJson(json::parse(text)); });
  fuzz::require(apart == whole, "the actions read apart give what the whole text gives",
                apart + QStringLiteral("\n") + whole);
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
