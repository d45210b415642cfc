#include "device/LoaderChecks.h"

#include <array>

namespace orvane {

namespace {

// The values of the loaders the instruments ship with; they change only when
// a new loader generation is released.
constexpr std::array<uint16_t, 1> kPsoc1{0x3A5C};
constexpr std::array<uint16_t, 2> kPsoc2{0xB1E7, 0x0D42};
constexpr std::array<uint16_t, 2> kPsoc3{0x6F19, 0xE2A8};
constexpr std::array<uint16_t, 1> kPsoc4{0x47C3};
constexpr std::array<uint16_t, 1> kPsoc5{0x9B06};

}  // namespace

std::span<const uint16_t> ExpectedLoaderChecks(int chip) {
  switch (chip) {
    case 0: return kPsoc1;
    case 1: return kPsoc2;
    case 2: return kPsoc3;
    case 3: return kPsoc4;
    case 4: return kPsoc5;
    default: return {};
  }
}

}  // namespace orvane
