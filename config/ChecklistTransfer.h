// Checklists between the tables and an instrument: reading the checklist area
// over the link, sending an image through a checklist upload job, and turning
// an area into the menu format while a package is uploaded.
#pragma once

#include "config/ChecklistImage.h"

namespace orvane {

class ChecklistConversion;

// Reads the area block by block up to its first block of end bytes and parses
// it in tables.format. The tables change only when the whole area was read and
// parsed; otherwise the user has been told why and the result is false.
bool ReadChecklistArea(Program& program, const ChecklistArea& area, ChecklistTables& tables);

// Places the tables' image (in tables.format) in the area and runs the
// checklist upload job. False, after telling the user, when the image does
// not fit (then no job runs) or when the job did not succeed.
bool UploadChecklistImage(Program& program, const ChecklistArea& area, const ChecklistTables& tables);

// The conversion the transfer engine calls for a package whose checklists are
// in the other format than the instrument's area; start-up installs it.
ChecklistConversion& ChecklistAreaConversion();

}  // namespace orvane
