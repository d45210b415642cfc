// Checklists and data panels as the instrument stores them: the checklist
// tables, the two image layouts (five-list and menu format), and the placing
// of an image into the checklist area of a chip image.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

#include "device/ChipImage.h"
#include "device/SectionTypes.h"
#include "transfer/ChecklistConversion.h"

namespace orvane {

class Program;

constexpr int kChecklistMenus = 5;
constexpr int kChecklistPages = 5;
constexpr int kChecklistMaxLines = 14;
constexpr int kChecklistLineChars = 40;
inline const QString kBlankName = QStringLiteral("BLANK");

struct ChecklistTables {
  std::array<QString, kChecklistMenus> menuNames;
  std::array<std::array<QString, kChecklistPages>, kChecklistMenus> pageNames;  // [menu][page]
  std::array<std::array<QString, kChecklistPages>, kChecklistMenus> pageTexts;  // lines joined by CR LF
  int16_t format = 0;  // 0 five-list format, else menu format
  // Read from an instrument whose manufacturer locked its checklists: shown,
  // never changed or sent. Not part of the image or of a checklist file.
  bool readOnly = false;

  bool operator==(const ChecklistTables&) const = default;
};

// The image of the tables as hex text. The five-list format holds the pages of
// menu 0 only; there, empty page names become "BLANK" in the tables as well.
QByteArray BuildChecklistImage(ChecklistTables& tables, int format);

// A page with more lines than the instrument shows, as the image of a format
// cuts its text: the page ("MENU 1 / 1MLST1", or the list's name), its line
// count, and the lines from the 15th on, which the image leaves out.
struct ChecklistPageCut {
  QString page;
  int lines = 0;
  QStringList leftOut;
};
QVector<ChecklistPageCut> ChecklistPagesCut(const ChecklistTables& tables, int format);

// Fills the tables from an image. On a damaged image (in the five-list format:
// one that ends inside a list's name or length, as an erased area does) the
// error is reported and the tables keep what was read before it; false then.
// Callers parse into scratch tables and keep them only on success.
bool ParseChecklistImage(Program& program, ChecklistTables& tables, const QByteArray& imageHex, int format);

// Places the image in the area's blocks, marked for programming, ends it with
// a block of 0x30 bytes when there is room, and marks the area's section as
// changed. An image larger than the area is reported and nothing is stored.
bool StoreChecklistImage(Program& program, ChipImages& chips, const ChecklistArea& area, const QByteArray& imageHex);

}  // namespace orvane
