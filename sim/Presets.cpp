#include "sim/Presets.h"

#include <functional>

#include "device/LoaderChecks.h"
#include "device/Products.h"
#include "sim/Contents.h"
#include "sim/Wire.h"

namespace orvane::sim {

namespace {

// Where the sections of the main chip (65 536 blocks) sit.
constexpr int kMainDatamapStart = 8;
constexpr int kMainDatamapBlocks = 4;
constexpr int kLogHeaderStart = 6144;
constexpr int kLogHeaderBlocks = 16;
constexpr int kChecklistBlocks = 64;

int SectionVersion(const FirmwareVersion& v) { return v.major * 100 + v.minor * 10 + v.revision; }

uint32_t Seed(int productType, int sectionType, int version) {
  return static_cast<uint32_t>(productType * 1000003 + sectionType * 7919 + version);
}

ChipModel MainChip() {
  ChipModel chip;
  chip.blockCount = kLargeChipBlocks;
  chip.datamapStart = kMainDatamapStart;
  chip.datamapBlocks = kMainDatamapBlocks;
  chip.needsEot = true;
  return chip;
}

ChipModel SmallChip(bool needsEot) {
  ChipModel chip;
  chip.datamapStart = 4;
  chip.needsEot = needsEot;
  return chip;
}

// A small chip with its loader (blocks 0-3), datamap (block 4) and firmware.
QByteArray LoaderChipFlash(const ChipModel& model, int chip, int generation, int productType, int firmwareBlocks,
                           const FirmwareVersion& version, const std::function<void(ChipBuilder&)>& more = {}) {
  ChipBuilder b(model);
  b.Place(LoaderSectionType(chip), 1, 0, LoaderImage(chip, generation, 4));
  b.PlaceFiller(1 + chip, SectionVersion(version), 8, firmwareBlocks, Seed(productType, 1 + chip, SectionVersion(version)));
  if (more) more(b);
  return b.Finish();
}

std::array<ChecklistMenu, 5> DemoChecklists() {
  std::array<ChecklistMenu, 5> menus;
  menus[0].name = QStringLiteral("CHECKLISTS");
  menus[0].pages = {{{QStringLiteral("PREFLIGHT"), {"FUEL QTY - CHECK", "OIL - CHECK", "CONTROLS - FREE"}},
                     {QStringLiteral("TAXI"), {"BRAKES - CHECK", "INSTRUMENTS - CHECK"}},
                     {QStringLiteral("TAKEOFF"), {"FLAPS - 10", "TRIM - SET", "MIXTURE - RICH"}},
                     {QStringLiteral("CRUISE"), {"POWER - 65%", "LEAN  TO  PEAK"}},
                     {QStringLiteral("LANDING"), {"MIXTURE - RICH", "FLAPS - AS REQ.", "GUMPS CHECK"}}}};
  menus[1].name = QStringLiteral("DATA PANELS");
  menus[1].pages[0] = {QStringLiteral("FREQS"), {"TOWER 118.3", "GROUND 121.7"}};
  return menus;
}

enum class Edc { New, Old, Absent };
enum class ChecklistFormat { FiveList, Menu };
// Where a unit keeps its airspeed colour (types 13 and 14) and inclination
// (type 15) entries: the newer firmware on its main chip; the firmware before
// 2.9, which takes them from the PC, the colours on chip 3 and the
// inclination on the main chip; a unit never given them has none.
enum class Constants { MainChip, OwnChips, None };
constexpr int kHardwareRevision = 3;

struct MainChipPlan {
  int productType = 0;
  int serial = 0;
  FirmwareVersion version;
  ChecklistFormat checklists = ChecklistFormat::Menu;
  bool locked = false;
  Constants constants = Constants::None;
  int extraType = 0;  // one further settings section, 0 for none
};

// The main chip of a display or engine monitor: loader, identity, firmware,
// calibration, settings, checklists, lockdown record, graphics and fonts.
ChipBuilder MainChipBuilder(const MainChipPlan& plan) {
  const int fw = SectionVersion(plan.version);
  ChipBuilder b(MainChip());
  b.Place(LoaderSectionType(0), 1, 0, LoaderImage(0, 0, 8));
  b.PlaceFiller(18, kHardwareRevision, 16, 1, Seed(plan.productType, 18, plan.serial));
  b.PlaceFiller(1, fw, 64, 2048, Seed(plan.productType, 1, fw));
  b.PlaceFiller(9, 1, 2112, 4, Seed(plan.productType, 9, plan.serial));
  b.PlaceFiller(30, 3, 2116, 8, Seed(plan.productType, 30, plan.serial));
  const std::array<ChecklistMenu, 5> menus = DemoChecklists();
  if (plan.checklists == ChecklistFormat::Menu) {
    b.Place(10, 1, 2128, ChecklistArea(MenuChecklistImage(menus), kChecklistBlocks));
  } else {
    b.Place(10, 0, 2128, ChecklistArea(FiveListChecklistImage(menus[0].pages), kChecklistBlocks));
  }
  LockdownContents lock;
  if (plan.locked) {
    lock.password = "n123ov";
    lock.serialText = QByteArray::number(plan.serial);
    lock.company = "ORVANE AIRCRAFT WORKS";
    lock.contact = "Call 555 0100 for service";
    lock.mask = (uint64_t{1} << 63) | (1u << 5) | (1u << 2) | 1u;
  }
  b.Place(44, 1, 2192, LockdownRecord(lock, kBlockBytes));
  b.PlaceFiller(16, fw, 4096, 1024, Seed(plan.productType, 16, fw));
  b.PlaceFiller(8, 2, 5120, 256, Seed(plan.productType, 8, 2));
  if (plan.extraType) b.PlaceFiller(plan.extraType, 2, 5376, 16, Seed(plan.productType, plan.extraType, 2));
  b.AddVersion(12, plan.version);
  b.AddIdentity(17, plan.productType, plan.serial);
  if (plan.constants == Constants::MainChip) {
    // Limits in sixteenths of a metre per second; the bar-2 entry carries the
    // hardware revision in its last value.
    b.AddValues(13, 62 * 16, 55 * 16, 40 * 16, 25 * 16);
    b.AddValues(14, 22 * 16, 0, 0, kHardwareRevision);
    b.AddValues(15, static_cast<int>(65.579 * 256), 0, 0, 0);
  }
  if (plan.constants == Constants::OwnChips) b.AddValues(15, 62 * 256 + 128, 0, 0, 0);  // 62.5 degrees
  return b;
}

// The airspeed colour entries as a unit takes them from the PC: Vso 45,
// Vs1 50, Vfe 85, Vno 140 and Vne 170 knots in sixteenths of a metre per
// second, each above its colour code; the bar-2 entry ends the list and
// carries the hardware revision in its last value.
void AddAirspeedColours(ChipBuilder& b) {
  b.AddValues(13, 1399 * 16 + 4, 1152 * 16 + 8, 700 * 16 + 6, 412 * 16 + 7);
  b.AddValues(14, 370 * 16 + 2, 10, 0, kHardwareRevision);
}

// A log of format 4 in its own header section at headerStart of the chip b
// builds (chip number chip), the rings behind it.
void AddLogV4(ChipBuilder& b, InstrumentModel& instrument, RingFill primary, RingFill minMax, RingFill snapshot,
              int primaryBlocks = 512, int chip = 0, int headerStart = kLogHeaderStart) {
  const LogAreaPlace primaryPlace{headerStart + kLogHeaderBlocks, primaryBlocks};
  const LogAreaPlace minMaxPlace{primaryPlace.start + primaryPlace.blocks, 64};
  const LogAreaPlace snapshotPlace{minMaxPlace.start + minMaxPlace.blocks, 32};
  b.Place(43, 4, headerStart, LogHeaderV4(kLogHeaderBlocks, primaryPlace, minMaxPlace, snapshotPlace));
  // The rings are no sections of their own; only the header points at them.
  for (const auto& [place, fill] : {std::pair{primaryPlace, primary}, {minMaxPlace, minMax}, {snapshotPlace, snapshot}})
    b.Write(place.start, LogRingBytes(place.blocks, fill, Seed(instrument.productType, 43, place.start)));
  instrument.logRings.push_back({chip, primaryPlace.start, primaryPlace.blocks});
}

// A unit of a product, named and with its magnetometer's chips as the
// product table has them.
InstrumentModel Unit(const QString& slug, int productType, int serial, const FirmwareVersion& version) {
  const ProductRow& product = *FindProduct(productType);
  InstrumentModel instrument;
  instrument.slug = slug;
  instrument.name = QString::fromLatin1(product.name);
  instrument.productType = productType;
  instrument.serial = serial;
  instrument.version = version.Text();
  instrument.edcChip = product.magnetometer.chip;
  instrument.edcMasterChip = product.magnetometer.masterChip;
  return instrument;
}

InstrumentModel Efis(const QString& slug, int productType, int serial, const FirmwareVersion& version, Edc edc,
                    ChecklistFormat checklists, bool locked, bool busHost, Constants constants = Constants::MainChip) {
  InstrumentModel instrument = Unit(slug, productType, serial, version);
  MainChipPlan plan{productType, serial, version, checklists, locked, constants, 0};
  ChipBuilder main = MainChipBuilder(plan);
  if (busHost) AddLogV4(main, instrument, RingFill::Empty, RingFill::Empty, RingFill::Empty);
  instrument.chips = {MainChip(), SmallChip(true), SmallChip(true), SmallChip(true), SmallChip(false)};
  instrument.flash.push_back(main.Finish());
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[1], 1, 0, productType, 192, version, [&](ChipBuilder& b) {
    b.PlaceFiller(6, 1, 200, 4, Seed(productType, 6, serial));
  }));
  // Chip 2 still runs the older loader generation.
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[2], 2, 1, productType, 192, version));
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[3], 3, 0, productType, 192, version, [&](ChipBuilder& b) {
    if (busHost) b.PlaceFiller(40, 2, 200, 2, Seed(productType, 40, 2));
    if (constants == Constants::OwnChips) AddAirspeedColours(b);
  }));
  if (busHost) instrument.busMasterChip = 3;
  const FirmwareVersion edcVersion{2, 1, 0, 0, 4};
  switch (edc) {
    case Edc::New:
      instrument.flash.push_back(LoaderChipFlash(instrument.chips[4], 4, 0, 2, 92, edcVersion, [&](ChipBuilder& b) {
        b.AddVersion(34, edcVersion);
        b.AddIdentity(35, 2, 5501);
      }));
      break;
    case Edc::Old:
      instrument.flash.push_back(LoaderChipFlash(instrument.chips[4], 4, 0, 2, 92, {1, 0, 0, 0, 7}, [&](ChipBuilder& b) {
        b.PlaceFiller(11, 7, 120, 1, Seed(2, 11, 7));
      }));
      break;
    case Edc::Absent:
      instrument.chips[4].present = false;
      instrument.flash.emplace_back();
      break;
  }
  return instrument;
}

InstrumentModel Servo(const FirmwareVersion& version) {
  InstrumentModel instrument = Unit(QStringLiteral("servo"), 9, 3101, version);
  instrument.chips = {SmallChip(true)};
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[0], 0, 0, 9, 184, version, [&](ChipBuilder& b) {
    b.PlaceFiller(42, 1, 192, 4, Seed(9, 42, instrument.serial));
    b.PlaceFiller(9, 1, 196, 2, Seed(9, 9, instrument.serial));
    b.AddVersion(12, version);
    b.AddIdentity(17, 9, instrument.serial);
  }));
  return instrument;
}

// Its second chip is a large flash erased in sectors of two sizes.
InstrumentModel Adahrs(const FirmwareVersion& version) {
  InstrumentModel instrument = Unit(QStringLiteral("nx-adahrs-1"), 10, 7702, version);
  ChipModel sectored;
  sectored.blockCount = kLargeChipBlocks;
  sectored.datamapStart = 0;
  sectored.needsEot = true;
  sectored.sectors = {{13, 8}, {16, 63}};  // 8 x 8 KiB, then 63 x 64 KiB
  instrument.chips = {SmallChip(true), sectored};
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[0], 0, 0, 10, 184, version, [&](ChipBuilder& b) {
    b.PlaceFiller(7, 2, 192, 8, Seed(10, 7, instrument.serial));
    b.AddVersion(12, version);
    b.AddIdentity(17, 10, instrument.serial);
  }));
  ChipBuilder big(sectored);
  big.PlaceFiller(2, SectionVersion(version), 128, 1024, Seed(10, 2, SectionVersion(version)));
  big.PlaceFiller(29, 1, 2048, 2048, Seed(10, 29, 1));
  instrument.flash.push_back(big.Finish());
  return instrument;
}

// The long-download preset keeps its log on a chip of its own: its datamap
// in block 0, the log's header behind it, and a primary log as long as the
// chip and the header's 16-bit block numbers allow, the min/max and snapshot
// areas after it (65 423 blocks, 4 187 072 bytes).
constexpr int kLogChip = 2;
constexpr int kLogChipHeaderStart = 1;
constexpr int kLongLogBlocks = kLargeChipBlocks - kLogChipHeaderStart - kLogHeaderBlocks - 64 - 32;

ChipModel LogChip() {
  ChipModel chip;
  chip.blockCount = kLargeChipBlocks;
  chip.datamapStart = 0;
  return chip;
}

InstrumentModel Ems(const QString& slug, int serial, const FirmwareVersion& version, int logFormat,
                    int primaryBlocks = 512) {
  InstrumentModel instrument = Unit(slug, 3, serial, version);
  MainChipPlan plan{3, serial, version, ChecklistFormat::Menu, false, Constants::None, 36};
  ChipBuilder main = MainChipBuilder(plan);
  const bool logChip = primaryBlocks > 512;
  ChipBuilder log(LogChip());
  if (logChip) {
    AddLogV4(log, instrument, RingFill::Wrapped, RingFill::Wrapped, RingFill::Empty, primaryBlocks, kLogChip,
             kLogChipHeaderStart);
  } else if (logFormat >= 4) {
    AddLogV4(main, instrument, RingFill::Partial, RingFill::Wrapped, RingFill::Empty, primaryBlocks);
  } else {
    // Format 3: a 64-block header followed by the one ring, all one section.
    constexpr int kRingBlocks = 256;
    const int ringStart = kLogHeaderStart + 64;
    main.Place(43, 3, kLogHeaderStart,
               LogHeaderV3() + LogRingBytes(kRingBlocks, RingFill::Wrapped, Seed(3, 43, serial)));
    instrument.logRings.push_back({0, ringStart, kRingBlocks});
  }
  instrument.chips = {MainChip(), SmallChip(true)};
  instrument.flash.push_back(main.Finish());
  instrument.flash.push_back(LoaderChipFlash(instrument.chips[1], 1, 0, 3, 192, version));
  if (logChip) {
    instrument.chips.push_back(LogChip());
    instrument.flash.push_back(log.Finish());
  }
  return instrument;
}

constexpr FirmwareVersion kServoVersion{2, 3, 0, 0, 1};
constexpr FirmwareVersion kAdahrsVersion{1, 7, 0, 0, 3};

// A preset is built at its own firmware version unless another is asked for.
struct PresetEntry {
  PresetInfo info;
  FirmwareVersion firmware;
  std::function<InstrumentModel(const FirmwareVersion&)> build;
};

std::vector<PresetEntry> Catalogue() {
  const FirmwareVersion efisVersion{5, 4, 0, 0, 2};
  const FirmwareVersion pcConfiguredVersion{2, 8, 0, 0, 3};
  auto efis = [](const char* slug, int serial, Edc edc, ChecklistFormat checklists,
                 Constants constants = Constants::MainChip) {
    return [=](const FirmwareVersion& version) {
      return Efis(QString::fromLatin1(slug), 16, serial, version, edc, checklists, false, false, constants);
    };
  };
  return {
      {{QStringLiteral("efis-r4"), QStringLiteral("EFIS-R4 (type 16) 5.4.0.2 with a new-model EDC")}, efisVersion,
       efis("efis-r4", 41234, Edc::New, ChecklistFormat::Menu)},
      {{QStringLiteral("efis-r4-noedc"), QStringLiteral("EFIS-R4 (type 16) 5.4.0.2 without an EDC")}, efisVersion,
       efis("efis-r4-noedc", 41235, Edc::Absent, ChecklistFormat::Menu)},
      {{QStringLiteral("efis-r4-oldedc"), QStringLiteral("EFIS-R4 (type 16) 5.4.0.2 with an old-model EDC")}, efisVersion,
       efis("efis-r4-oldedc", 41236, Edc::Old, ChecklistFormat::FiveList)},
      {{QStringLiteral("efis-r4-v4"),
        QStringLiteral("EFIS-R4 (type 16) 4.9.0.1 with a new-model EDC, older than the catalogue's prerequisite")},
       {4, 9, 0, 0, 1}, efis("efis-r4-v4", 41237, Edc::New, ChecklistFormat::Menu)},
      {{QStringLiteral("efis-r4-v28"),
        QStringLiteral("EFIS-R4 (type 16) 2.8.0.3 with an old-model EDC, airspeed colours and inclination set from the PC")},
       pcConfiguredVersion, efis("efis-r4-v28", 41238, Edc::Old, ChecklistFormat::FiveList, Constants::OwnChips)},
      {{QStringLiteral("efis-r4-v28-blank"),
        QStringLiteral("EFIS-R4 (type 16) 2.8.0.3 with an old-model EDC, never given airspeed colours or inclination")},
       pcConfiguredVersion, efis("efis-r4-v28-blank", 41239, Edc::Old, ChecklistFormat::FiveList, Constants::None)},
      {{QStringLiteral("efis-r4a"),
        QStringLiteral("EFIS-R4A (type 1) 6.1.0.7, locked, QBX host with a servo and an NX-ADAHRS-1")},
       {6, 1, 0, 0, 7},
       [](const FirmwareVersion& version) {
         InstrumentModel instrument =
             Efis(QStringLiteral("efis-r4a"), 1, 52001, version, Edc::New, ChecklistFormat::FiveList, true, true);
         instrument.busDevices = {Servo(kServoVersion), Adahrs(kAdahrsVersion)};
         return instrument;
       }},
      {{QStringLiteral("ems-r4"), QStringLiteral("EMS-R4 (type 3) 3.0.0.7, data log format 4")}, {3, 0, 0, 0, 7},
       [](const FirmwareVersion& version) { return Ems(QStringLiteral("ems-r4"), 30456, version, 4); }},
      {{QStringLiteral("ems-r4-log3"), QStringLiteral("EMS-R4 (type 3) 2.8.0.4, data log format 3, ring wrapped")},
       {2, 8, 0, 0, 4},
       [](const FirmwareVersion& version) { return Ems(QStringLiteral("ems-r4-log3"), 30457, version, 3); }},
      {{QStringLiteral("ems-r4-longlog"),
        QStringLiteral("EMS-R4 (type 3) 3.0.0.7, data log format 4 on a chip of its own, a wrapped primary log of 65 423 blocks (4 MiB)")},
       {3, 0, 0, 0, 7},
       [](const FirmwareVersion& version) {
         return Ems(QStringLiteral("ems-r4-longlog"), 30458, version, 4, kLongLogBlocks);
       }},
      {{QStringLiteral("servo"), QStringLiteral("servo (type 9) 2.3.0.1, normally on a QBX bus")}, kServoVersion,
       Servo},
      {{QStringLiteral("nx-adahrs-1"),
        QStringLiteral("NX-ADAHRS-1 (type 10) 1.7.0.3 with a sectored flash chip, normally on a QBX bus")},
       kAdahrsVersion, Adahrs},
  };
}

}  // namespace

std::vector<PresetInfo> Presets() {
  std::vector<PresetInfo> list;
  for (const PresetEntry& entry : Catalogue()) list.push_back(entry.info);
  return list;
}

std::optional<InstrumentModel> BuildPreset(const QString& name, const std::optional<FirmwareVersion>& firmware) {
  for (const PresetEntry& entry : Catalogue())
    if (entry.info.name == name) return entry.build(firmware.value_or(entry.firmware));
  return std::nullopt;
}

}  // namespace orvane::sim
