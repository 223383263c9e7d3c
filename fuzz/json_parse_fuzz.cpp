// The shared JSON reader on any bytes: it accepts or refuses them with AppError, and whatever it
// accepts our writer writes, in both layouts, as text that reads back as the same value.
#include "fuzz_support.h"
#include "util/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json value;
  try {
    value = json::parse(fuzz::text(data, size));
  } catch (const AppError&) {
    return 0;
  }
  for (const bool pretty : {true, false}) {
    const std::string written = fuzz::must("an accepted value can be written", [&] {
      return pretty ? json::encode(value) : json::encodeCompact(value);
    });
    const Json again = fuzz::must("what we write reads back", [&] { return json::parse(written); });
    fuzz::require(again == value, "what we write reads back as the same value",
                  QString::fromStdString(written));
  }
  return 0;
}
