// The simulator's upgrade packages against the package pass of an upload: the
// intermediate firmware the demo catalogue names for an EFIS-R4 below major
// version 5 replaces the firmware and its tables and leaves alone what
// belongs to the unit and the loaders it already has.
#include "e2e/PlanFixture.h"
#include "sim/Packages.h"

namespace orvane::test {
namespace {

TEST_F(PlanTest, FirmwareUpdateReplacesTheFirmwareAndKeepsTheUnitsOwn) {
  Connected(QStringLiteral("efis-r4-v4"), 16);
  const sim::InstrumentModel intermediate = *sim::BuildPreset(QStringLiteral("efis-r4"), sim::FirmwareVersion{5, 0, 0, 0, 1});
  const QString path = t_.env.appData() + QStringLiteral("efis-r4_5.0.0.1.efs");
  ASSERT_TRUE(sim::PackageOf(16, kTypeUpgrade, sim::FirmwareUpdateRecords(intermediate)).Save(path));
  ASSERT_TRUE(Plan(path));
  Ui().VerifyAllAnswered();
  EXPECT_EQ(FormatVersion(P().link.learned.instrumentVersion), QStringLiteral("5.0.0.1"));

  // Firmware code of every chip, graphics and fonts: the newer ones replace the instrument's.
  for (const auto& [chip, type] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 16}}) {
    const SectionRecord* s = Section(chip, type);
    ASSERT_TRUE(s) << type;
    EXPECT_TRUE(s->modified) << type;
    EXPECT_TRUE(Marked(chip, s->startBlock)) << type;
  }
  EXPECT_EQ(Section(0, 1)->version, 501);
  // Loaders of the same version, the magnetometer's firmware of the same
  // version, the fonts of the same version and the unit's own sections stay
  // as they are.
  for (const auto& [chip, type] : {std::pair{0, 19}, {1, 20}, {2, 21}, {3, 22}, {4, 23}, {4, 5}, {0, 8}, {0, 9},
                                   {0, 10}, {0, 18}, {0, 30}, {0, 44}, {1, 6}}) {
    const SectionRecord* s = Section(chip, type);
    ASSERT_TRUE(s) << type;
    EXPECT_FALSE(s->modified) << type;
    EXPECT_FALSE(Marked(chip, s->startBlock)) << type;
  }
}

}  // namespace
}  // namespace orvane::test
