// The instrument's checklist area, and the hand-over to the checklist code
// for a package whose checklist section is in the other format than that
// area: the checklist side converts the data the package pass has placed in
// the area.
#pragma once

#include "device/ChipImage.h"

namespace orvane {

class Program;

// Where the instrument keeps its checklists: the one section of the checklist
// type, and the format and place its datamap entry gives.
struct ChecklistArea {
  int chip = -1;
  int sectionIndex = -1;
  int version = 0;
  int startBlock = 0;
  int blockTotal = 0;
};

// True when exactly one checklist section exists; otherwise reported.
bool FindChecklistArea(Program& program, const ChipImages& chips, ChecklistArea& area);

class ChecklistConversion {
 public:
  virtual ~ChecklistConversion() = default;
  // Rebuilds the instrument's one checklist area, already holding the
  // package's data, in the menu format: packageHoldsFiveList says which side
  // the five lists come from; newBlocks is the package's size of the area;
  // instrumentArea is where the instrument held its lists before the package
  // pass changed the entry.
  // False when it could not be done (the user has been told why).
  virtual bool ConvertChecklistArea(Program& program, const ChecklistArea& instrumentArea, int newBlocks,
                                    bool packageHoldsFiveList) = 0;
};

}  // namespace orvane
