// What the presets put into flash: datamaps whose CRCs hold, the special
// entries, loaders the program's check table accepts, checklists, data logs
// and lockdown records in the layouts the program reads.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "SimTestClient.h"
#include "device/LoaderChecks.h"
#include "device/Products.h"
#include "device/SectionTypes.h"
#include "link/Crc16.h"
#include "sim/Contents.h"

namespace orvane::sim::test {
namespace {

QByteArray Blocks(Simulator& sim, int device, int chip, int start, int count) {
  QByteArray bytes;
  for (int b = 0; b < count; ++b) bytes += sim.ReadFlash(device, chip, start + b);
  return bytes;
}

// Every chip of every device of every preset.
template <typename Visit>
void ForEveryChip(Visit visit) {
  for (const PresetInfo& preset : Presets()) {
    std::optional<InstrumentModel> instrument = BuildPreset(preset.name);
    ASSERT_TRUE(instrument);
    std::vector<const InstrumentModel*> devices = {&*instrument};
    for (const InstrumentModel& d : instrument->busDevices) devices.push_back(&d);
    SimRig rig(preset.name);
    for (size_t device = 0; device < devices.size(); ++device) {
      for (size_t chip = 0; chip < devices[device]->chips.size(); ++chip) {
        SCOPED_TRACE(QStringLiteral("%1 device %2 chip %3").arg(preset.name).arg(device).arg(chip).toStdString());
        visit(*rig.sim, *devices[device], static_cast<int>(device), static_cast<int>(chip));
      }
    }
  }
}

TEST(SimPresets, DatamapsDescribeTheFlashTheyAreIn) {
  ForEveryChip([](Simulator& sim, const InstrumentModel& instrument, int device, int chip) {
    const ChipModel& model = instrument.chips[chip];
    if (!model.present) return;
    const std::vector<MapEntry> entries = DecodeDatamap(sim, device, chip, model.datamapStart, model.datamapBlocks);
    ASSERT_FALSE(entries.empty());
    std::vector<std::pair<int, int>> ranges;
    for (const MapEntry& e : entries) {
      EXPECT_LE(e.type, 150);
      if (IsNType(e.type)) continue;
      ASSERT_LE(e.start + e.blocks, model.blockCount) << e.type;
      EXPECT_EQ(Crc16(Blocks(sim, device, chip, e.start, e.blocks)), e.crc) << "section " << e.type;
      for (const auto& [start, end] : ranges) EXPECT_TRUE(e.start >= end || e.start + e.blocks <= start) << e.type;
      ranges.push_back({e.start, e.start + e.blocks});
      if (e.type >= 19 && e.type <= 23) {
        EXPECT_EQ(e.type, LoaderSectionType(chip));
        const std::span<const uint16_t> accepted = ExpectedLoaderChecks(chip);
        EXPECT_NE(std::find(accepted.begin(), accepted.end(), e.crc), accepted.end());
      }
    }
    // The rest of the datamap blocks is filled with 0x30.
    const QByteArray map = Blocks(sim, device, chip, model.datamapStart, model.datamapBlocks);
    const int used = 2 + 10 * static_cast<int>(entries.size());
    EXPECT_EQ(map.mid(used), QByteArray(map.size() - used, 0x30));
  });
}

TEST(SimPresets, ChipZeroCarriesVersionAndIdentity) {
  ForEveryChip([](Simulator& sim, const InstrumentModel& instrument, int device, int chip) {
    if (chip != 0) return;
    const std::vector<MapEntry> entries = DecodeDatamap(sim, device, 0, instrument.chips[0].datamapStart, instrument.chips[0].datamapBlocks);
    std::map<int, MapEntry> byType;
    for (const MapEntry& e : entries) byType[e.type] = e;
    ASSERT_TRUE(byType.count(12) && byType.count(17));
    const MapEntry& v = byType[12];
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4").arg(v.version).arg(v.start).arg(v.blocks & 63).arg(v.crc), instrument.version);
    EXPECT_EQ(byType[17].version / 16, instrument.productType);
    EXPECT_EQ((byType[17].version % 16) * 65536 + byType[17].start, instrument.serial);
    if (instrument.edcChip >= 0) {
      // The airspeed colours sit on the main chip, or on chip 3 where the
      // firmware takes them from the PC; the inclination on the main chip. A
      // unit never given them holds none.
      std::map<int, MapEntry> settings = byType;
      for (const MapEntry& e : DecodeDatamap(sim, device, 3, instrument.chips[3].datamapStart, instrument.chips[3].datamapBlocks))
        if (e.type == 13 || e.type == 14) {
          EXPECT_TRUE(settings.insert({e.type, e}).second) << "on both chips: " << e.type;
        }
      const bool blank = instrument.slug.endsWith(QLatin1String("-blank"));
      for (int type : {13, 14, 15}) EXPECT_EQ(settings.count(type), blank ? 0u : 1u) << type;
      ASSERT_TRUE(byType.count(18));
      if (!blank) {
        EXPECT_EQ(settings[14].crc, byType[18].version);
      }
    }
  });
}

// The program asks the product table which chip is the magnetometer; the
// simulated unit keeps its magnetometer there: the new model's version and
// identity entries (types 34 and 35) or the old model's firmware check (type
// 11), on that chip and no other.
TEST(SimPresets, TheMagnetometerSitsOnTheChipItsProductNames) {
  ForEveryChip([](Simulator& sim, const InstrumentModel& instrument, int device, int chip) {
    const ProductRow* product = FindProduct(instrument.productType);
    ASSERT_TRUE(product);
    EXPECT_EQ(instrument.name, QString::fromLatin1(product->name));
    const ChipModel& model = instrument.chips[chip];
    if (!model.present) return;
    std::set<int> types;
    for (const MapEntry& e : DecodeDatamap(sim, device, chip, model.datamapStart, model.datamapBlocks)) types.insert(e.type);
    const bool newModel = types.count(kEdcVersionType) && types.count(kEdcIdentityType);
    const bool oldModel = types.count(11) == 1;
    if (chip == product->magnetometer.chip) {
      EXPECT_TRUE(newModel || oldModel);
    } else {
      EXPECT_FALSE(types.count(kEdcVersionType) || types.count(kEdcIdentityType) || oldModel);
    }
  });
}

TEST(SimPresets, VersionsFitTheDemoCatalogue) {
  // Each preset is older than the catalogue's current firmware, so an upgrade
  // is offered; the EFIS-R4 meets the prerequisite major version 5, except
  // the one preset kept below it to show the intermediate upgrade and the
  // two at 2.8 that take airspeed colours and inclination from the PC.
  const std::map<int, QString> current = {{16, "6.2.0.3"}, {1, "6.2.0.3"}, {3, "3.1.0.2"}, {9, "2.4.0.0"}, {10, "1.8.0.1"}};
  auto number = [](const QString& v) {
    const QStringList p = v.split(QLatin1Char('.'));
    return p[0].toInt() * 1000000 + p[1].toInt() * 10000 + p[2].toInt() * 100 + p[3].toInt();
  };
  for (const PresetInfo& preset : Presets()) {
    std::optional<InstrumentModel> instrument = BuildPreset(preset.name);
    std::vector<InstrumentModel> all = {*instrument};
    all.insert(all.end(), instrument->busDevices.begin(), instrument->busDevices.end());
    for (const InstrumentModel& s : all) {
      ASSERT_TRUE(current.count(s.productType)) << s.productType;
      EXPECT_LT(number(s.version), number(current.at(s.productType))) << s.slug.toStdString();
      if (s.productType == 16) {
        const char* major = s.slug == QLatin1String("efis-r4-v4")     ? "4"
                            : s.slug.startsWith(QLatin1String("efis-r4-v28")) ? "2"
                                                                              : "5";
        EXPECT_EQ(s.version.section(QLatin1Char('.'), 0, 0), major) << s.slug.toStdString();
      }
      // Bus devices report their serial in 16 bits.
      EXPECT_LT(s.serial, &s == &all[0] ? 1 << 20 : 1 << 16);
    }
  }
  EXPECT_FALSE(BuildPreset(QStringLiteral("no-such-preset")));
}

TEST(SimPresets, LoaderImagesHitEveryAcceptedValue) {
  for (int chip = 0; chip < kLoaderChipCount; ++chip) {
    const std::span<const uint16_t> accepted = ExpectedLoaderChecks(chip);
    ASSERT_EQ(accepted.size(), chip == 1 || chip == 2 ? 2u : 1u);
    for (size_t generation = 0; generation < accepted.size(); ++generation)
      EXPECT_EQ(Crc16(LoaderImage(chip, static_cast<int>(generation), 4)), accepted[generation]);
  }
  EXPECT_TRUE(ExpectedLoaderChecks(5).empty());
}

TEST(SimContents, ChecklistImagesFollowBothFormats) {
  std::array<ChecklistMenu, 5> menus;
  for (auto& menu : menus) {
    menu.name = QStringLiteral("A");
    for (auto& page : menu.pages) page.name = QStringLiteral("A");
  }
  menus[0].pages[0].lines = QStringList{QStringLiteral("hello  world"), QStringLiteral("         A  ")};
  const QByteArray image = MenuChecklistImage(menus);
  EXPECT_EQ(image.left(8), QByteArray("\x80\x00\x00\x05\x0A\xFF\xFF\xFF", 8));
  EXPECT_EQ(BigEndian16(image, 10), 44);  // five one-letter names: the first menu starts at 44
  const QByteArray page = image.mid(44 + 44, 24);
  EXPECT_EQ(page, QByteArray("\x00\x00\x00\x02\x11\x0E\x15\x15\x18\x50\x20\x18\x1B\x15\x0D\xFF\x78\x50\x0A\xFF", 20) +
                      QByteArray(4, '\0'));

  std::array<ChecklistPage, 5> lists;
  lists[0] = {QStringLiteral("a b"), {QStringLiteral("a+b"), QStringLiteral("c")}};
  const QByteArray fiveList = FiveListChecklistImage(lists);
  EXPECT_EQ(fiveList.left(13), QByteArray("\x0A\x43\x0B\x9D\x00\x07\x0A\x43\x0B\x9D\x0C\x9E\x02", 13));
  EXPECT_EQ(fiveList.right(6), QByteArray("\x99\x00\x00\x43\x9E\x02", 6));

  EXPECT_EQ(ChecklistArea(QByteArray(64 * 3, 'x'), 4).mid(64 * 3, 64), QByteArray(64, 0x30));
  EXPECT_EQ(ChecklistArea(QByteArray(64 * 3 + 1, 'x'), 4).mid(64 * 3 + 1), QByteArray(63, 0x30));
}

TEST(SimContents, LockdownRecordsHaveTheirChecks) {
  const QByteArray unlocked = LockdownRecord({}, 64);
  ASSERT_EQ(unlocked.size(), 64);
  EXPECT_EQ(unlocked.mid(4, 60 - 4), QByteArray(56, '\0'));
  EXPECT_EQ(BigEndian16(unlocked, 62), Crc16(unlocked.left(62)));

  LockdownContents lock{"pw", "123", QByteArray(100, 'c'), QByteArray(100, 'd'), 0x8000000000000001ull};
  const QByteArray locked = LockdownRecord(lock, 64);
  EXPECT_EQ(BigEndian16(locked, 0), Crc16("PWPWPW"));
  EXPECT_EQ(locked.mid(0, 2), LockdownRecord({"PW", "123", {}, {}, 0}, 64).mid(0, 2));
  EXPECT_EQ(locked.at(53), '\0');
  EXPECT_EQ(locked.mid(4, 49), QByteArray(49, 'c'));
  EXPECT_EQ(locked.mid(54, 8), QByteArray("\x80\x00\x00\x00\x00\x00\x00\x01", 8));
  EXPECT_EQ(BigEndian16(locked, 62), Crc16(locked.left(62)));
}

TEST(SimContents, LogRingsAreEmptyPartlyFilledOrWrapped) {
  const int slotCount = 32 * kBlockBytes / kLogRecordBytes;
  auto freeSlots = [](const QByteArray& ring) {
    std::vector<int> free;
    for (int s = 0; s * kLogRecordBytes < ring.size(); ++s)
      if (static_cast<uint8_t>(ring[s * kLogRecordBytes]) == 0xFF) free.push_back(s);
    return free;
  };
  EXPECT_EQ(freeSlots(LogRingBytes(32, RingFill::Empty, 1)).size(), static_cast<size_t>(slotCount));
  const std::vector<int> partial = freeSlots(LogRingBytes(32, RingFill::Partial, 1));
  EXPECT_EQ(partial.front(), slotCount / 3);
  EXPECT_EQ(partial.back(), slotCount - 1);
  // Wrapped: a gap in the middle, the last slot in use, so the whole ring
  // must be read and the oldest record follows the gap.
  const std::vector<int> wrapped = freeSlots(LogRingBytes(32, RingFill::Wrapped, 1));
  EXPECT_EQ(wrapped, (std::vector<int>{slotCount / 3, slotCount / 3 + 1, slotCount / 3 + 2, slotCount / 3 + 3}));
}

TEST(SimContents, LogHeadersCarryTheirAreaTables) {
  const QByteArray v4 = LogHeaderV4(16, {100, 50}, {150, 8}, {158, 4});
  ASSERT_EQ(v4.size(), 16 * kBlockBytes);
  EXPECT_EQ(BigEndian16(v4, 0), 3);
  EXPECT_EQ(v4.mid(2, 10), QByteArray("\x01\xAE\x00\x00\x00\x64\x00\x32\x00\x00", 10));
  EXPECT_EQ(v4[322], 2);                        // record types
  EXPECT_EQ(v4.mid(324, 4), QByteArray("EMS\0", 4));
  const QByteArray v3 = LogHeaderV3();
  ASSERT_EQ(v3.size(), 64 * kBlockBytes);
  EXPECT_EQ(v3[0], 2);
  EXPECT_EQ(v3[2], 7);  // fields of the engine record
}

}  // namespace
}  // namespace orvane::sim::test
