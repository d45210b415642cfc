// Firmware configuration files of any content; the reader takes a path, so
// the input goes through a scratch file.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "shell/Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("firmware_config.ini"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  orvane::FirmwareConfig config;
  orvane::ReadFirmwareConfig(path, dir.path(), size > 0 ? data[0] % 27 : 16, config);
  return 0;
}
