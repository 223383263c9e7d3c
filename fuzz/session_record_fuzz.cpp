// The session record (session.json) read from any bytes, as the recovery test at start-up reads
// it: nothing, a record, or AppError for a path or time of the wrong kind; a clean record offers
// nothing further.
#include "fuzz_support.h"
#include "persistence/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<SessionRecord> record;
  try {
    record = parseSessionRecord(fuzz::bytes(data, size));
  } catch (const AppError&) {
    return 0;
  }
  if (record && record->clean) {
    fuzz::require(!record->projectPath && !record->updatedAt, "a clean record is read no further");
  }
  if (record && record->updatedAt) fuzz::require(record->updatedAt->isValid(), "times are valid");
  return 0;
}
