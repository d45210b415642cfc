// The working of the airspeed colour and inclination editors without an
// instrument: the unit boxes filling each other in, the limits kept in order,
// the colour bar, the datamap values and the degrees box.
#include <gtest/gtest.h>

#include <random>

#include "config/AirspeedColors.h"
#include "config/EditorNumbers.h"
#include "config/MagneticInclination.h"
#include "device/Datamap.h"
#include "shell/Settings.h"

namespace orvane {
namespace {

// Vso 45, Vs1 50, Vfe 85, Vno 140, Vne 170 knots.
constexpr AirspeedTable kTypical{370, 412, 700, 1152, 1399};
// The same, as an instrument that holds all five gives them.
const AirspeedRead kTypicalRead{370, 412, 700, 1152, 1399};

struct Boxes {
  const char *knots, *mph, *kph, *mps;
};

void ExpectBoxes(const AirspeedEditor& e, const Boxes& b) {
  EXPECT_EQ(e.Text(UnitBox::Knots), QLatin1String(b.knots));
  EXPECT_EQ(e.Text(UnitBox::Mph), QLatin1String(b.mph));
  EXPECT_EQ(e.Text(UnitBox::Kph), QLatin1String(b.kph));
  EXPECT_EQ(e.Text(UnitBox::Mps), QLatin1String(b.mps));
}

TEST(AirspeedEditor, TypingInOneBoxFillsTheOthersAndStoresTheLimit) {
  struct Case {
    UnitBox box;
    const char* typed;
    Boxes shown;
    const char* storedAs;
    int stored;
    bool corrected;
  };
  const Case cases[] = {
      {UnitBox::Knots, "100", {"100", "115", "185", "51"}, "51.4375 meters/second", 823, false},
      {UnitBox::Mps, "300", {"498", "573", "921", "256"}, "255.9375 meters/second", 4095, true},
      {UnitBox::Mps, "-5", {"0", "0", "0", "0"}, "0 meters/second", 0, true},
      {UnitBox::Knots, "-1", {"0", "0", "0", "0"}, "0 meters/second", 0, true},
      {UnitBox::Mps, "255.96", {"498", "573", "921", "256"}, "255.9375 meters/second", 4095, false},
      {UnitBox::Mps, "255.99", {"498", "573", "921", "256"}, "255.9375 meters/second", 4095, true},
      {UnitBox::Kph, "100.", {"54", "62", "100", "28"}, "27.75 meters/second", 444, false},
      // Whole numbers in every box, halves to the even neighbour.
      {UnitBox::Mps, "12.5", {"24", "28", "45", "12"}, "12.5 meters/second", 200, false},
      {UnitBox::Mps, "13,5", {"26", "30", "49", "14"}, "13.5 meters/second", 216, false},
      {UnitBox::Mph, " 1e2 ", {"87", "100", "161", "45"}, "44.6875 meters/second", 715, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int redraws = 0;
    AirspeedEditor e(kTypical, [&] { ++redraws; });
    redraws = 0;
    e.ChangeBox(c.box, QLatin1String(c.typed));
    ExpectBoxes(e, c.shown);
    EXPECT_EQ(e.StoredAs(), QLatin1String(c.storedAs));
    EXPECT_EQ(e.Speeds()[0], c.stored);
    EXPECT_EQ(e.Corrected(), c.corrected);
    EXPECT_GE(redraws, 1) << "the bar follows the stored limit";
    for (int i = 1; i < kAirspeedLimitCount; ++i) EXPECT_EQ(e.Speeds()[i], kTypical[i]) << "only the chosen limit";
  }
}

TEST(AirspeedEditor, TextThatIsNoNumberChangesNothing) {
  AirspeedEditor e(kTypical, [] {});
  e.Select(4);
  for (const char* typed : {"", "abc", "-", "1,000.5", "inf", "nan", "12kt"}) {
    e.ChangeBox(UnitBox::Knots, QLatin1String(typed));
    EXPECT_EQ(e.Text(UnitBox::Knots), QLatin1String(typed));
    EXPECT_EQ(e.Text(UnitBox::Mps), QStringLiteral("87"));
    EXPECT_EQ(e.Speeds(), kTypical);
  }
}

TEST(AirspeedEditor, ChoosingALimitShowsItWhereverTheBoxesStood) {
  AirspeedEditor e({816, 823, 823, 823, 823}, [] {});
  ExpectBoxes(e, {"99", "114", "184", "51"});
  EXPECT_EQ(e.StoredAs(), QStringLiteral("51 meters/second"));
  // The m/s box already shows "51": the other boxes must change all the same.
  e.Select(1);
  ExpectBoxes(e, {"100", "115", "185", "51"});
  EXPECT_EQ(e.StoredAs(), QStringLiteral("51.4375 meters/second"));
  e.SetRead(kTypicalRead);
  EXPECT_EQ(e.Selected(), 1);
  EXPECT_EQ(e.Text(UnitBox::Knots), QStringLiteral("50"));
}

// Before sending, the editor names what neither the instrument nor the user
// gave it: at first every limit (the settings file's); after a read of an
// instrument that holds no Vso, Vso alone (the limits read replace the
// table's, Vso stays the settings file's 45 kn); none once all five are read;
// and after Vne is typed as 60 knots the two limits the order rule moved
// along, which the form names as they move. Focus passing through a box types
// nothing. Knots worked out by hand from the sixteenths of m/s.
TEST(AirspeedEditor, NamesTheLimitsNeitherReadNorTyped) {
  AirspeedEditor e(kTypical, [] {});
  EXPECT_EQ(e.Unconfirmed(), QStringList({QStringLiteral("Vso 45 kn"), QStringLiteral("Vs1 50 kn"),
                                          QStringLiteral("Vfe 85 kn"), QStringLiteral("Vno 140 kn"),
                                          QStringLiteral("Vne 170 kn")}));
  // Vs1 55, Vfe 90, Vno 150, Vne 180 knots read; no Vso.
  e.SetRead({std::nullopt, 453, 741, 1235, 1482});
  EXPECT_EQ(e.Speeds(), (AirspeedTable{370, 453, 741, 1235, 1482}));
  EXPECT_EQ(e.Unconfirmed(), QStringList{QStringLiteral("Vso 45 kn")});
  e.SetRead(kTypicalRead);
  EXPECT_TRUE(e.Unconfirmed().isEmpty());
  e.Select(4);
  e.ChangeBox(UnitBox::Knots, QStringLiteral("60"));
  e.LeaveBox();
  EXPECT_EQ(e.MovedNote(), QStringLiteral("Vfe, Vno moved to 60 kn to keep the limits in order."));
  EXPECT_EQ(e.Unconfirmed(), QStringList({QStringLiteral("Vfe 60 kn"), QStringLiteral("Vno 60 kn")}));
  e.Select(0);
  e.LeaveBox();
  EXPECT_TRUE(e.MovedNote().isEmpty());
  EXPECT_EQ(e.Unconfirmed().size(), 2);
}

TEST(AirspeedEditor, LeavingABoxKeepsTheLimitsInOrder) {
  struct Case {
    int limit;
    const char* mps;
    AirspeedTable after;
  };
  const Case cases[] = {
      {3, "40", {370, 412, 640, 640, 1399}},   // Vno below Vfe lowers Vfe
      {3, "20", {320, 320, 320, 320, 1399}},   // ... and Vs1 and Vso below that
      {1, "80", {370, 1280, 1280, 1280, 1399}},  // Vs1 above Vfe raises Vfe and Vno
      {0, "100", {1600, 1600, 1600, 1600, 1600}},
      {4, "0", {0, 0, 0, 0, 0}},
      {2, "50", {370, 412, 800, 1152, 1399}},  // in order: nothing else moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    AirspeedEditor e(kTypical, [] {});
    e.Select(c.limit);
    e.ChangeBox(UnitBox::Mps, QLatin1String(c.mps));
    e.LeaveBox();
    EXPECT_EQ(e.Speeds(), c.after);
    EXPECT_EQ(e.Selected(), c.limit) << "the edited limit stays chosen";
    EXPECT_EQ(e.Text(UnitBox::Mps), RoundedNumberText(c.after[c.limit] / 16.0));
  }
}

// Any edit of limits that were in order leaves them in order, with the
// edited limit as typed.
TEST(AirspeedEditor, EveryEditOfOrderedLimitsEndsInOrder) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> speed(0, kMaxAirspeed);
  for (int run = 0; run < 2000; ++run) {
    AirspeedTable table;
    for (int& s : table) s = speed(random);
    std::sort(table.begin(), table.end());
    AirspeedEditor e(table, [] {});
    const int limit = run % kAirspeedLimitCount;
    const int typed = speed(random);
    e.Select(limit);
    e.ChangeBox(UnitBox::Mps, EditorNumberText(typed / 16.0));
    e.LeaveBox();
    const AirspeedTable& after = e.Speeds();
    ASSERT_TRUE(std::is_sorted(after.begin(), after.end())) << run;
    ASSERT_EQ(after[limit], typed) << run;
    for (int i = 0; i < kAirspeedLimitCount; ++i)
      ASSERT_TRUE(after[i] == table[i] || after[i] == typed) << run << " limit " << i << " moved elsewhere";
  }
}

TEST(ColourBar, BoundariesStandForTheLimits) {
  struct Case {
    AirspeedTable speeds;
    std::array<int, 7> y;
  };
  const Case cases[] = {
      {kTypical, {3505, 2600, 2497, 1793, 687, 83, 5}},
      // All zero: every boundary at the bottom, the whole bar red.
      {{0, 0, 0, 0, 0}, {3505, 3505, 3505, 3505, 3505, 3505, 5}},
      // 3504.5 rounds to the even 3504.
      {{1, 1, 1, 1, 6968}, {3505, 3504, 3504, 3504, 3504, 21, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourBarBoundaries(c.speeds), c.y);
  const auto& bands = ColourBarBands();
  EXPECT_EQ(bands[2].left, 0x00FF00u) << "green beside white between Vs1 and Vfe";
  EXPECT_EQ(bands[2].right, 0xFFFFFFu);
  EXPECT_EQ(bands[5].left, 0xFF0000u);
}

TEST(InstrumentEntries, AirspeedLimitsAboveTheirColourCodes) {
  EXPECT_EQ(AirspeedConfig1Values(kTypical), (std::array<int, 4>{22388, 18440, 11206, 6599}));
  EXPECT_EQ(AirspeedConfig2Values(kTypical), (std::array<int, 4>{5922, 10, 0, 0}));
  EXPECT_EQ(AirspeedConfig1Values({4095, 4095, 4095, 4095, 4095})[0], 65524) << "the largest limit fits 16 bits";
}

TEST(InstrumentEntries, InclinationEncodesAndDecodes) {
  struct Case {
    double degrees;
    std::optional<int> value;
    double readBack;
  };
  const Case cases[] = {
      {65.8665, 16862, 65.8671875}, {65.579, 16788, 65.578125}, {-5, 64256, -5},  {0, 0, 0},
      {-128, 32768, -128},          {127.99, 32764, 127.984375}, {-0.001, 0, 0},  {128, std::nullopt, 0},
      {127.999, std::nullopt, 0},   {200, std::nullopt, 0},      {-128.01, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(EncodeInclination(c.degrees), c.value);
    if (c.value) {
      EXPECT_EQ(DecodeInclination(*c.value), c.readBack);
    }
  }
  EXPECT_EQ(DecodeInclination(0x8100), -127);
  EXPECT_EQ(DecodeInclination(1), 0.00390625) << "the flag bit is not masked";
}

// An inclination lies between the horizon and the vertical, up or down:
// beyond 90 degrees either way it is a typing error, refused although the
// field would take it.
TEST(InstrumentEntries, InclinationBeyondTheVerticalIsRefused) {
  const std::pair<double, bool> cases[] = {{90, true}, {-90, true}, {65.8665, true}, {0, true},
                                           {90.01, false}, {95, false}, {-95, false}, {127.99, false}, {200, false}};
  for (const auto& [degrees, sent] : cases) {
    SCOPED_TRACE(degrees);
    EXPECT_EQ(!InclinationRangeError(degrees).has_value(), sent);
  }
  EXPECT_EQ(*InclinationRangeError(95),
            QStringLiteral("A magnetic inclination of 95 degrees cannot be sent: an inclination lies between -90 and "
                           "+90 degrees."));
}

TEST(InclinationBox, LeftAsANumberOfAtMostTenCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "0"},   {"", "0"},         {"12.3456789012", "12.3456789"}, {"-5", "-5"},
      {"65,5", "65,5"}, {"12345678e+5", "0"}, {" 7 ", " 7 "},
  };
  for (const auto& [typed, left] : cases) EXPECT_EQ(NormalisedDegreesText(QLatin1String(typed)), QLatin1String(left)) << typed;
  EXPECT_EQ(*ParseEditorNumber(QStringLiteral("65,5")), 65.5);
  EXPECT_EQ(EditorNumberText(65.579), QStringLiteral("65.579"));
}

}  // namespace
}  // namespace orvane
