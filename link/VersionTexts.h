// What a connection reports about the instrument it reached: section names,
// the datamap report, the version texts of the version box and the check of
// the external magnetometer.
#pragma once

#include <QString>

namespace orvane {

class Program;

void ListSections(Program& program);
void AppendDatamapReport(Program& program);
void SetVersionTexts(Program& program);
// False when the user does not want to go on without the magnetometer.
bool EdcCheck(Program& program, bool reporting);
void ShowVersionTexts(Program& program);

// The datamap report's table: header and one row per section of a chip;
// chipLabel is the chip number, or "?" for a pasted datamap.
QString DatamapTableHeader();
QString DatamapTableRows(Program& program, int chip, const QString& chipLabel);

}  // namespace orvane
