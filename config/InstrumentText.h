// The instruments' two character sets for checklist and data panel texts, and
// the normalisation that shows a user exactly what an instrument will display.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// A checklist area's format: 0 is the older five-list format, anything else
// the menu format.
inline bool IsMenuFormat(int format) { return format != 0; }

// Text to the instrument's character codes (one byte each) and back. Letters
// become capitals and characters outside the set become spaces; the menu
// format compresses runs of spaces and drops those at the end of the text.
QByteArray EncodeInstrumentText(const QString& text, int format);
QString DecodeInstrumentText(const QByteArray& codes, int format);

// Runs every piece between CR and LF characters through encoding and decoding,
// keeping the CR and LF characters where they were.
QString NormaliseInstrumentText(const QString& text, int format);

}  // namespace orvane
