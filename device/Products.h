// The products the program knows, one row each: type number, name, the text
// after the name in the product list, what the product is and does, and the
// chips of its external magnetometer. The catalogue, the link and the
// simulator all read these rows; adding a product is adding a row.
#pragma once

#include <cstdint>
#include <span>

namespace orvane {

// What a product is and what the program offers for it.
enum ProductFlag : uint32_t {
  kEfisFamily = 1u << 0,        // a flight display; chip 4 is its external magnetometer
  kBusHost = 1u << 1,           // can carry other devices on the QBX bus
  kBusDevice = 1u << 2,         // reached only through a bus host
  kEngineMonitor = 1u << 3,
  kOffersChecklists = 1u << 4,  // "Configure Checklists/Data Panels"
  kOffersDataLogs = 1u << 5,    // "Retrieve Logged Data"
  kOffersOemSettings = 1u << 6, // the settings backup wizard
  kCalibrationTypes = 1u << 7,  // its sections of types 9 and 30 hold calibrations
};

// The external magnetometer's chip and the chip it is reached through
// (called PSoC3 in the log), -1 for a product without one.
struct MagnetometerChips {
  int chip = -1;
  int masterChip = -1;
};

struct ProductRow {
  int type = 0;
  const char* name = "";  // the servo's when its servo code is unknown
  const char* listSuffix = "";
  uint32_t flags = 0;
  MagnetometerChips magnetometer;

  bool Has(ProductFlag flag) const { return (flags & flag) != 0; }
};

// A servo (the one product named after a code it reports) by its code.
struct ServoRow {
  int servoCode = 0;
  const char* name = "";
};

// Every product, by rising type number.
std::span<const ProductRow> Products();
// The row of a type; nullptr for a type the program does not know.
const ProductRow* FindProduct(int type);
std::span<const ServoRow> Servos();

}  // namespace orvane
