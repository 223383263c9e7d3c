// The release feed's answer, as any bytes: it is refused with AppError, or names no update, or
// names a zip package with an address; version texts of any form compare without a fault.
#include "fuzz_support.h"
#include "update/update_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  std::optional<UpdateInfo> info;
  try {
    info = readReleaseFeed(body);
  } catch (const AppError&) {
  }
  if (info) {
    fuzz::require(info->assetName.toLower().endsWith(QStringLiteral(".zip")),
                  "the package is a zip file", info->assetName);
    fuzz::require(!info->url.isEmpty(), "the package has an address");
  }
  // The tag is read from the feed as text; any text must compare.
  const QString tag = QString::fromUtf8(body.left(64));
  (void)isNewerVersion(tag);
  (void)versionNumbers(tag);
  return 0;
}
