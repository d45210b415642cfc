// The laptop battery check before an operation that must not lose power.
#pragma once

namespace orvane {

class Program;

// Warns about running on battery; below thresholdMinutes of battery life the
// user must confirm. True to go on. With threshold 0 (start-up) it only warns.
bool CheckLaptopBattery(Program& program, int thresholdMinutes);

}  // namespace orvane
