// The hand-over to the checklist code for a package whose checklist section
// is in the other format than the instrument's checklist area: the checklist
// side converts the data the package pass has placed in the area.
#pragma once

namespace orvane {

class Program;

class ChecklistConversion {
 public:
  virtual ~ChecklistConversion() = default;
  // Rebuilds the instrument's one checklist area, already holding the
  // package's data, in the menu format: packageHoldsFiveList says which side
  // the five lists come from; newBlocks is the package's size of the area.
  // False when it could not be done (the user has been told why).
  virtual bool ConvertChecklistArea(Program& program, int newBlocks, bool packageHoldsFiveList) = 0;
};

}  // namespace orvane
