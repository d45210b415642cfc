// The check values by which the boot loaders of the chips PSoC1 to PSoC5
// (chip index 0 to 4) are known: the CRC-16 over the blocks of the loader
// section. An upload may only install a loader whose check value is listed.
#pragma once

#include <cstdint>
#include <span>

namespace orvane {

constexpr int kLoaderChipCount = 5;

// Section types 19 to 23 hold the loaders of chips 0 to 4.
constexpr int LoaderSectionType(int chip) { return 19 + chip; }

// The accepted values for chip's loader, the current loader generation first
// (PSoC2 and PSoC3 accept an older generation as well); empty for a chip
// without a loader of its own.
std::span<const uint16_t> ExpectedLoaderChecks(int chip);

}  // namespace orvane
