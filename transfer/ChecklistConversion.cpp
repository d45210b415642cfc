/*
 * Scans each section of every chip slot for the checklist section type and accepts the result only
 * when exactly one section matches; with none or several, a message box tells the user why and
 * false is returned.
 */
#include "transfer/ChecklistConversion.h"

#include "device/SectionTypes.h"
#include "link/SafeMsgBox.h"
#include "platform/Ui.h"

namespace orvane {

bool FindChecklistArea(Program& program, const ChipImages& chips, ChecklistArea& area) {
  int hits = 0;
  for (int chip = 0; chip < kMaxChips; ++chip) {
    const QVector<SectionRecord>& sections = chips[chip].sections;
    for (qsizetype i = 0; i < sections.size(); ++i) {
      if (sections[i].sectionType != kChecklistSectionType) continue;
      // Each hit overwrites area, so after two or more hits it holds the last one found; callers
      // must not rely on it when false comes back.
      area = {chip, int(i), sections[i].version, sections[i].startBlock, sections[i].blockTotal};
      ++hits;
    }
  }
  if (hits == 1) return true;
  if (hits == 0)
    SafeMsgBox(program, QStringLiteral("This device does not contain an area reserved for checklists!"),
               Mb::Ok | Mb::IconError, QStringLiteral("No checklist area!"));
  else
    SafeMsgBox(program,
               QStringLiteral("Warning: Device contains ambiguous information about where to store checklists"),
               Mb::Ok | Mb::IconError, QStringLiteral("Two checklist areas!"));
  return false;
}

}  // namespace orvane
