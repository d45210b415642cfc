// The hand-over to the checklist code for a package whose checklist section
// is in the other format than the instrument's checklist area: the checklist
// side converts the data the package pass has placed in the area.
#pragma once

namespace orvane {

class Program;

// The instrument's one checklist area as its datamap gave it, before the
// package pass changed the entry: where the instrument's own lists are.
struct ChecklistPlace {
  int chip = 0;
  int startBlock = 0;
  int blockTotal = 0;
  int version = 0;
};

class ChecklistConversion {
 public:
  virtual ~ChecklistConversion() = default;
  // Rebuilds the instrument's one checklist area, already holding the
  // package's data, in the menu format: packageHoldsFiveList says which side
  // the five lists come from; newBlocks is the package's size of the area;
  // instrumentArea is where the instrument holds its lists now.
  // False when it could not be done (the user has been told why).
  virtual bool ConvertChecklistArea(Program& program, const ChecklistPlace& instrumentArea, int newBlocks,
                                    bool packageHoldsFiveList) = 0;
};

}  // namespace orvane
