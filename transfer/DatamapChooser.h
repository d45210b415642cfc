// The datamap entry chooser: lets a power user pick the sections of the
// connected instrument that a backup reads.
#pragma once

namespace orvane {

class Program;

// Shows every section of every chip with its "chosen" flag and the
// "Overwrite old datamap" box; the user's choices go back into the section
// records and into overwrite.
void ChooseDatamapEntries(Program& program, bool& overwrite);

}  // namespace orvane
