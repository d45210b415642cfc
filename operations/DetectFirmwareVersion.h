// The action "Detect Firmware Version": connects to the instrument and every
// device on its bus and shows their versions (or writes the datamap report).
#pragma once

namespace orvane {

class Program;

bool DetectFirmwareVersion(Program& program);

}  // namespace orvane
