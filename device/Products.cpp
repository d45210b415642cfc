/*
 * Holds the fixed catalogue of products and servos as constexpr tables and hands them out as
 * read-only spans, or as a pointer to a single product's row. Product rows run from type 1 to 26,
 * each number once, so a type matches at most one row. Flag sets and the magnetometer chip pair
 * that several rows share are named once, which keeps rows of the same family alike.
 */
#include "device/Products.h"

#include <algorithm>
#include <iterator>

namespace orvane {

namespace {

// Chip 4 reached through chip 2; every row with an external magnetometer uses this pair.
constexpr MagnetometerChips kEfisMagnetometer{4, 2};
constexpr MagnetometerChips kNone{};
// Added after the name in the product list for the three rows that carry it.
constexpr const char* kAutopilot = " / Autopilot";

constexpr uint32_t kEfisCommon = kEfisFamily | kCalibrationTypes;
// What the instruments that keep data logs offer besides.
constexpr uint32_t kLogging = kOffersChecklists | kOffersDataLogs | kOffersOemSettings | kCalibrationTypes;

// Products() promises rising type order, so a new row goes where its number fits.
constexpr ProductRow kProducts[] = {
    // type, name, list suffix, flags, magnetometer
    {1, "EFIS-R4A", kAutopilot, kEfisCommon | kBusHost | kLogging, kEfisMagnetometer},
    {2, "EDC-R4A", "", 0, kNone},
    {3, "EMS-R4", "", kEngineMonitor | kLogging, kNone},
    {4, "EFIS-R7", kAutopilot, kEfisCommon | kBusHost | kLogging, kEfisMagnetometer},
    {5, "Argon", "", 0, kNone},
    {6, "EMS-R9", "", kEngineMonitor | kLogging, kNone},
    {7, "PanelPak-R8", kAutopilot, kEfisCommon | kEngineMonitor | kBusHost | kLogging, kEfisMagnetometer},
    {8, "HX5", "", kCalibrationTypes, kNone},
    {9, "Servo", "", kBusDevice | kCalibrationTypes, kNone},
    {10, "NX-ADAHRS-1", "", kBusDevice, kNone},
    {11, "NX-EMS-1", "", kBusDevice, kNone},
    {12, "NX-W12", "", kBusHost, kNone},
    {13, "Quartz", "", 0, kNone},
    {14, "APC-1", "", kBusDevice | kCalibrationTypes, kNone},
    {15, "APC-2", "", kBusDevice, kNone},
    {16, "EFIS-R4", "", kEfisCommon | kOffersChecklists, kEfisMagnetometer},
    {17, "QBX-Bridge", "", kBusHost, kNone},
    {18, "EFIS-R2", "", kEfisCommon, kEfisMagnetometer},
    {19, "EFIS-R3", "", kEfisCommon, kEfisMagnetometer},
    {20, "NX-W8", "", kBusHost, kNone},
    {21, "NX-ADAHRS-2", "", kBusDevice, kNone},
    {22, "TARVO", "", kBusDevice, kNone},
    {23, "NX-ARINC429", "", kBusDevice, kNone},
    {24, "QX9", "", 0, kNone},
    {25, "NX-COM-PANEL", "", kBusDevice, kNone},
    {26, "NX-EMS-2", "", kBusDevice, kNone},
};

constexpr ServoRow kServos[] = {{0, "NX-S3"}, {0x4000, "NX-S2"}, {0x8000, "NX-S1"}};

}  // namespace

std::span<const ProductRow> Products() { return kProducts; }

// Linear search that returns the first row with the type. The pointer is into the static table, so
// it stays valid for the whole run.
const ProductRow* FindProduct(int type) {
  const auto row = std::find_if(std::begin(kProducts), std::end(kProducts),
                                [type](const ProductRow& r) { return r.type == type; });
  return row == std::end(kProducts) ? nullptr : &*row;
}

std::span<const ServoRow> Servos() { return kServos; }

}  // namespace orvane
