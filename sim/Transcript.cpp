/*
 * Appends one timestamped line per wire event to a file. Open must succeed first, because Write
 * drops lines silently while the file is closed.
 */
#include "sim/Transcript.h"

namespace orvane::sim {

bool Transcript::Open(const QString& path, QString& error) {
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
    error = QStringLiteral("cannot open the transcript %1: %2").arg(path, file_.errorString());
    return false;
  }
  return true;
}

void Transcript::Write(int64_t sinceStartUs, const char* direction, const QByteArray& what, const QByteArray& bytes) {
  if (!file_.isOpen()) return;
  // Microseconds become seconds with six decimals, so 2500123 prints as 2.500123. Bytes follow as
  // upper-case hex separated by spaces, for example 1B 06.
  QByteArray line = QByteArray::number(static_cast<double>(sinceStartUs) / 1e6, 'f', 6) + ' ' + direction + ' ' + what;
  if (!bytes.isEmpty()) line += ' ' + bytes.toHex(' ').toUpper();
  line += '\n';
  file_.write(line);
  // Flushed line by line: the transcript is read while the simulator runs.
  file_.flush();
}

}  // namespace orvane::sim
