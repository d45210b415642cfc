// Decoding a line of a text file the program keeps for itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace orvane {

// A line of the settings, site or upload state file: read as UTF-8, which is
// how such lines are written, unless it is not valid UTF-8; then it is an
// older file's line in Latin-1.
inline QString DecodeTextLine(const QByteArray& line) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(line);
  return utf8.hasError() ? QString::fromLatin1(line) : text;
}

}  // namespace orvane
