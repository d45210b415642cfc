// Waking the boot loader and querying the chips of the instrument on the port
// (or of a device on its bus): chip records, datamaps and the bus device list.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

class Program;


// The external magnetometer's chip and the chip it is reached through, or -1.
int EdcChip(int productType);
int EdcMasterChip(int productType);
void MarkOptionalChips(Program& program, int productType);

bool WakeLoader(Program& program);
// Reads the connected device's datamaps again, as its chips now hold them,
// into the chip images (and what they say into the learned values). False
// when a block could not be read.
bool ReadBackDatamaps(Program& program);
// Nothing when every chip answered; else the message to show.
std::optional<QString> QueryChips(Program& program, int& productType, bool keepWindow, bool resetBus);

}  // namespace orvane
