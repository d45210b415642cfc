// Settings files of any content.
#include <cstddef>
#include <cstdint>

#include "shell/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::Settings settings;
  // Screen size, folder and the last argument are fixed, so only the file's bytes vary between
  // runs.
  orvane::ReadSettingsFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), settings,
                           QSize(19200, 10800), QStringLiteral("/nonexistent/"), 4);
  return 0;
}
