// The airspeed colour and magnetic inclination editors against the simulated
// EFIS: values read, sent and read back, with the simulator's datamap
// checked entry by entry; the refusal of firmware that sets them itself; an
// instrument that holds none; values that do not fit; a cable pulled while
// the values go out; a package that cannot be written.
#include <QDir>

#include "config/ConfigEditors.h"
#include "e2e/SimFixture.h"
#include "link/HexText.h"
#include "sim/Packages.h"
#include "sim/Presets.h"
#include "support/NamedCase.h"
#include "transfer/TransferJob.h"

namespace orvane::test {
namespace {

// Chip indices as the simulator's flash is addressed. The inclination (type 15) lives on chip 0,
// and the two airspeed entries (types 13 and 14) live on chip 3; the tests check that each write
// leaves the other chip's entry alone.
constexpr int kMainChip = 0;
constexpr int kAirspeedChip = 3;
constexpr int kHardwareRevision = 3;  // the preset's type-18 version, which the bar-2 entry carries
// The efis-r4-v28 preset's limits (45, 50, 85, 140 and 170 knots) and inclination.
constexpr AirspeedTable kPresetSpeeds{370, 412, 700, 1152, 1399};
constexpr double kPresetInclination = 62.5;
// In sixteenths of a metre per second, as kPresetSpeeds: 25, 30, 50, 75 and 93.75 m/s. The values
// rise, so the order rule accepts them.
constexpr AirspeedTable kNewSpeeds{400, 480, 800, 1200, 1500};

// Shared by every read that succeeds, whichever value the editor fetched.
const QString kSuccess = QStringLiteral("Successfully retrieved constants from EFIS");

class SettingsEditorsTest : public SimFixture {
 protected:
  // Builds the simulated instrument from the preset. With a firmware version, the model is rebuilt
  // for that version instead, which lets the newer-firmware cases reuse one preset. The lambda
  // keeps a copy in model_ so that Entries knows each chip's datamap layout.
  void On(const QString& preset, const std::optional<sim::FirmwareVersion>& firmware = {}) {
    Start(preset, {}, [&](sim::InstrumentModel& m) {
      if (firmware) m = *sim::BuildPreset(preset, firmware);
      model_ = m;
    });
    SelectType(kEfisR4ProductType);
  }

  // The simulated instrument's datamap entries of that type on the chip.
  std::vector<std::array<int, 4>> Entries(int chip, int type) {
    // A copy, because the start and block count are rebased below and model_ must keep the real
    // layout for later calls.
    sim::ChipModel map = model_.chips[chip];
    QByteArray flash;
    // Concatenates every datamap block of the chip as it now sits in simulated flash, so what is
    // checked is what the editors wrote, not what the model started with.
    for (int b = 0; b < map.datamapBlocks; ++b) flash += Sim().ReadFlash(0, chip, map.datamapStart + b);
    // The buffer now begins at the datamap's first block, so the parser is told the map starts at
    // block 0 and spans exactly the blocks that were read.
    map.datamapStart = 0;
    map.blockCount = map.datamapBlocks;
    std::vector<std::array<int, 4>> found;
    for (const sim::DatamapEntry& e : sim::ReadDatamap(map, flash))
      if (e.type == type) found.push_back(e.values);
    return found;
  }
  using Values = std::vector<std::array<int, 4>>;

  void ExpectConnect() { ExpectConnectPrompt(QStringLiteral("EFIS-R4")); }
  // Clears shown_ first, so after the call it tells only whether this operation invoked the
  // display callback.
  EditorResult GetAirspeed() {
    shown_ = false;
    return GetAirspeedColors(P(), [this] { shown_ = true; });
  }
  EditorResult GetInclination() {
    shown_ = false;
    return GetMagneticInclination(P(), [this] { shown_ = true; });
  }
  // The package the send step left in the data folder, compared as text with its CRLF line ends.
  QString Package() { return QString::fromLatin1(ReadAll(P().dataFolder + kConfigPackageName)); }
  // Counts the 'W' packets the simulator received, so a value of 0 proves nothing reached the
  // instrument's flash.
  int Writes() { return Sim().PacketsReceived('W'); }

  sim::InstrumentModel model_;
  bool shown_ = false;
};

TEST_F(SettingsEditorsTest, AirspeedLimitsGoToTheInstrumentAndComeBack) {
  On(QStringLiteral("efis-r4-v28"));
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), kSuccess, MbAnswer::Ok);
  EXPECT_EQ(GetAirspeed(), EditorResult::Succeeded);
  EXPECT_TRUE(shown_);
  // The preset's stored limits, not the program's defaults, prove the values came from the
  // instrument.
  EXPECT_EQ(P().settings.airspeedColorSpeeds, kPresetSpeeds);

  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload of airspeed constants successfully completed."),
                 MbAnswer::Ok);
  EXPECT_EQ(SendAirspeedColors(P(), kNewSpeeds), EditorResult::Succeeded);
  Ui().VerifyAllAnswered();
  // Each stored value is the limit × 16 plus a low code. For example 1500 × 16 + 4 = 24004 and
  // 1200 × 16 + 8 = 19208. Further down, 800 and 480 take 6 and 7, and the bar-2 value 400 × 16 +
  // 2 = 6402 sits in type 14. The package carries 0 where the instrument then holds the hardware
  // revision.
  EXPECT_EQ(Package(), QStringLiteral(" 14 \r\n 16 \r\nTYPE=UPGRADE\r\n"
                                      "N\r\n 13 \r\n 0 \r\nAirspeed Config1\r\nTRUE\r\n 4 \r\n 24004 \r\n 19208 \r\n 12806 \r\n 7687 \r\n"
                                      "N\r\n 14 \r\n 0 \r\nAirspeed Config2\r\nTRUE\r\n 4 \r\n 6402 \r\n 10 \r\n 0 \r\n 0 \r\n"));
  // The bar-2 entry gets the hardware revision back when the datamap is written.
  EXPECT_EQ(Entries(kAirspeedChip, 13), (Values{{24004, 19208, 12806, 7687}}));
  EXPECT_EQ(Entries(kAirspeedChip, 14), (Values{{6402, 10, 0, kHardwareRevision}}));
  // Airspeed entries exist only on the airspeed chip; nothing was duplicated onto the main chip.
  EXPECT_TRUE(Entries(kMainChip, 13).empty());
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{16000, 0, 0, 0}})) << "the inclination stays";
  EXPECT_EQ(P().settings.airspeedColorSpeeds, kNewSpeeds);

  // Cleared so that the following read can only pass by fetching the values back from the
  // instrument.
  P().settings.airspeedColorSpeeds = {};
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), kSuccess, MbAnswer::Ok);
  EXPECT_EQ(GetAirspeed(), EditorResult::Succeeded);
  EXPECT_EQ(P().settings.airspeedColorSpeeds, kNewSpeeds);
  // After the transfers the simulator has left any programming mode and runs normally again.
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

TEST_F(SettingsEditorsTest, InclinationGoesToTheInstrumentAndComesBack) {
  On(QStringLiteral("efis-r4-v28"));
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), kSuccess, MbAnswer::Ok);
  EXPECT_EQ(GetInclination(), EditorResult::Succeeded);
  EXPECT_EQ(P().settings.magneticInclination, kPresetInclination);

  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Magnetic Inclination upload successfully completed."),
                 MbAnswer::Ok);
  // Negative inclinations are stored as 16-bit two's complement of 1/256 degree. Here −5 × 256 =
  // −1280, and 65536 − 1280 = 64256, as the package and datamap show.
  EXPECT_EQ(SendMagneticInclination(P(), -5), EditorResult::Succeeded);
  EXPECT_EQ(Package(), QStringLiteral(" 14 \r\n 16 \r\nTYPE=UPGRADE\r\n"
                                      "N\r\n 15 \r\n 0 \r\nPSoC1 Config\r\nTRUE\r\n 1 \r\n 64256 \r\n 0 \r\n 0 \r\n 0 \r\n"));
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{64256, 0, 0, 0}}));
  // 370 × 16 + 2 is the preset's Vso in the bar-2 entry, so sending the inclination did not touch
  // the airspeed chip.
  EXPECT_EQ(Entries(kAirspeedChip, 14), (Values{{370 * 16 + 2, 10, 0, kHardwareRevision}})) << "the limits stay";

  // Cleared so the read must return −5 from the instrument.
  P().settings.magneticInclination = 0;
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), kSuccess, MbAnswer::Ok);
  EXPECT_EQ(GetInclination(), EditorResult::Succeeded);
  EXPECT_EQ(P().settings.magneticInclination, -5);
  Ui().VerifyAllAnswered();
}

// Zero asks a power user whether the instrument shall count as never given
// an inclination: the flag reads back as 1/256 degree; cancelling sends nothing.
TEST_F(SettingsEditorsTest, ZeroInPowerUserModeAsksForTheFactoryFlag) {
  On(QStringLiteral("efis-r4-v28"));
  P().settings.powerUserMode = true;
  const QString title = QStringLiteral("Restore factory default settings?");
  ExpectConnect();
  // Cancel at the question ends the operation, a second box reports it, and the result is Canceled
  // with no 'W' packet sent.
  Ui().ExpectBox(title, QStringLiteral("has not yet been programmed with magnetic inclination?"), MbAnswer::Cancel);
  Ui().ExpectBox(QStringLiteral("Upload canceled"), QStringLiteral("Magnetic Inclination upload canceled."), MbAnswer::Ok);
  EXPECT_EQ(SendMagneticInclination(P(), 0), EditorResult::Canceled);
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(P().settings.magneticInclination, 0) << "the value chosen stays for the next try";

  ExpectConnect();
  // Yes stores the flag as 1 rather than 0. It reads back as 1/256 = 0.00390625 degree, not as
  // zero.
  Ui().ExpectBox(title, QString(), MbAnswer::Yes);
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QString(), MbAnswer::Ok);
  EXPECT_EQ(SendMagneticInclination(P(), 0), EditorResult::Succeeded);
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{1, 0, 0, 0}}));
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Success"), kSuccess, MbAnswer::Ok);
  EXPECT_EQ(GetInclination(), EditorResult::Succeeded);
  EXPECT_EQ(P().settings.magneticInclination, 0.00390625);

  // Without power-user mode, zero is sent as plain 0 and no question is asked.
  P().settings.powerUserMode = false;
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QString(), MbAnswer::Ok);
  EXPECT_EQ(SendMagneticInclination(P(), 0), EditorResult::Succeeded);
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{0, 0, 0, 0}})) << "no question without power-user mode";
  Ui().VerifyAllAnswered();
}

// Firmware from 2.9 on sets both values from its own menu: every operation
// says so and nothing is written.
struct NewerCase : NamedCase {
  const char* preset;
  std::optional<sim::FirmwareVersion> firmware;
};

// Reuses SettingsEditorsTest's instrument setup and helpers, with one NewerCase per instantiation.
class NewerFirmwareTest : public SettingsEditorsTest, public ::testing::WithParamInterface<NewerCase> {};

TEST_P(NewerFirmwareTest, IsLeftAlone) {
  const QString airspeedText = QStringLiteral(
      "Your EFIS has updated firmware which can set \r\nairspeed colors via the EFIS menu. (SETUP->IASCLR) \r\n"
      "PC configuration of airspeed colors is \r\nno longer necessary or recommended.");
  const QString inclinationText = QStringLiteral(
      "Your EFIS has updated firmware which can set \r\nmagnetic inclination via the EFIS menu. (SETUP->MAGINC) \r\n"
      "PC configuration of magnetic inclination is \r\nno longer necessary or recommended.");
  // Both reads and both sends. Each must stop at the newer-firmware box, with the airspeed or the
  // inclination wording.
  const std::pair<std::function<EditorResult()>, QString> operations[] = {
      {[this] { return GetAirspeed(); }, airspeedText},
      {[this] { return SendAirspeedColors(P(), kNewSpeeds); }, airspeedText},
      {[this] { return GetInclination(); }, inclinationText},
      {[this] { return SendMagneticInclination(P(), 10); }, inclinationText},
  };
  On(QString::fromLatin1(GetParam().preset), GetParam().firmware);
  for (const auto& [operation, text] : operations) {
    ExpectConnect();
    Ui().ExpectBox(QStringLiteral("Newer EFIS softare detected"), text, MbAnswer::Ok);
    EXPECT_EQ(operation(), EditorResult::NewerFirmware);
    Ui().VerifyAllAnswered();
    // Boxes() records each box as "title|text", so this checks that the newer-firmware notice was
    // the last thing shown.
    EXPECT_EQ(Ui().Boxes().last(), QStringLiteral("Newer EFIS softare detected|") + text);
  }
  // shown_ stays false: neither read invoked the display callback.
  EXPECT_FALSE(shown_);
  EXPECT_EQ(Writes(), 0);
  // No package file exists either, so the refusal comes before anything is prepared for sending.
  EXPECT_FALSE(QFileInfo::exists(P().dataFolder + kConfigPackageName));
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

// Two cases force firmware 2.9 and 3.0 onto the v28 preset. The third uses the efis-r4 preset with
// the firmware that preset builds.
INSTANTIATE_TEST_SUITE_P(Versions, NewerFirmwareTest,
                         ::testing::Values(NewerCase{"V2_9", "efis-r4-v28", sim::FirmwareVersion{2, 9, 0, 0, 0}},
                                           NewerCase{"V3_0", "efis-r4-v28", sim::FirmwareVersion{3, 0, 0, 0, 0}},
                                           NewerCase{"V5_4", "efis-r4", std::nullopt}),
                         CaseName());

// An instrument that has never been given the values: reading says so and
// leaves the program's values alone; sending creates the entries.
TEST_F(SettingsEditorsTest, InstrumentWithoutTheEntries) {
  On(QStringLiteral("efis-r4-v28-blank"));
  const AirspeedTable mine{100, 200, 300, 400, 500};
  // Distinct values, so a read that wrongly overwrote them would show.
  P().settings.airspeedColorSpeeds = mine;
  P().settings.magneticInclination = 12.25;
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Not on EFIS"),
                 QStringLiteral("This EFIS holds no airspeed color constants.\r\nThe limits shown were not read from it."),
                 MbAnswer::Ok);
  // NoEntry still invokes the display callback, with the program's own values.
  EXPECT_EQ(GetAirspeed(), EditorResult::NoEntry);
  EXPECT_TRUE(shown_);
  EXPECT_EQ(P().settings.airspeedColorSpeeds, mine);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Not on EFIS"),
                 QStringLiteral("This EFIS holds no magnetic inclination.\r\nThe value shown was not read from it."),
                 MbAnswer::Ok);
  EXPECT_EQ(GetInclination(), EditorResult::NoEntry);
  EXPECT_EQ(P().settings.magneticInclination, 12.25);

  // Queues the connect prompt and success box for both sends below.
  for (int i = 0; i < 2; ++i) {
    ExpectConnect();
    Ui().ExpectBox(QStringLiteral("Upload Successful"), QString(), MbAnswer::Ok);
  }
  EXPECT_EQ(SendAirspeedColors(P(), mine), EditorResult::Succeeded);
  EXPECT_EQ(SendMagneticInclination(P(), 12.25), EditorResult::Succeeded);
  // The same limit × 16 + code packing, computed from mine. The type-14 entry is created with the
  // hardware revision already in its last value.
  EXPECT_EQ(Entries(kAirspeedChip, 13), (Values{{500 * 16 + 4, 400 * 16 + 8, 300 * 16 + 6, 200 * 16 + 7}}));
  EXPECT_EQ(Entries(kAirspeedChip, 14), (Values{{100 * 16 + 2, 10, 0, kHardwareRevision}}));
  // 12.25 × 256 = 3136.
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{3136, 0, 0, 0}}));

  Ui().VerifyAllAnswered();
}

TEST_F(SettingsEditorsTest, InclinationThatDoesNotFitIsRefusedBeforeConnecting) {
  On(QStringLiteral("efis-r4-v28"));
  // Each value lies outside ±90 degrees, and 128, −129 and 200 also fall outside what 16 bits of
  // 1/256 degree can hold.
  for (const double degrees : {95.0, -90.5, 200.0, 128.0, -129.0}) {
    Ui().ExpectBox(QStringLiteral("Inclination out of range"), QStringLiteral(" degrees cannot be sent"), MbAnswer::Ok);
    EXPECT_EQ(SendMagneticInclination(P(), degrees), EditorResult::Failed);
    Ui().VerifyAllAnswered();
  }
  // No 'Q' packet reached the simulator, so no connection was attempted for any refused value.
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0);
  EXPECT_EQ(Entries(kMainChip, 15), (Values{{16000, 0, 0, 0}}));
}

// Limits that decrease (Vso above Vs1, or two further up) are refused before
// connecting, by the rule the command line applies to --set.
TEST_F(SettingsEditorsTest, DecreasingAirspeedLimitsAreRefusedBeforeConnecting) {
  On(QStringLiteral("efis-r4-v28"));
  const Values before = Entries(kAirspeedChip, 13);
  const struct {
    AirspeedTable speeds;
    const char* named;  // by hand: the first limit below the one before it
  } cases[] = {
      {{480, 400, 800, 1200, 1500}, "Vs1 25 is below Vso 30 meters/second"},
      {{400, 480, 800, 1200, 1199}, "Vne 74.9375 is below Vno 75 meters/second"},
  };
  for (const auto& c : cases) {
    Ui().ExpectBox(QStringLiteral("Airspeed limits out of order"), QString::fromLatin1(c.named), MbAnswer::Ok);
    EXPECT_EQ(SendAirspeedColors(P(), c.speeds), EditorResult::Failed);
    Ui().VerifyAllAnswered();
  }
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0) << "never connected";
  EXPECT_EQ(Entries(kAirspeedChip, 13), before);
  // Equal neighbours are in order.
  EXPECT_EQ(FirstDecreasingLimit({400, 400, 800, 800, 1500}), std::nullopt);
}

// Limits the user neither read nor typed (the settings file's, or moved
// along by the order rule) are named and asked about before connecting;
// Enter says No and nothing is sent, Yes sends them.
TEST_F(SettingsEditorsTest, LimitsNeitherReadNorTypedAreAskedAboutFirst) {
  On(QStringLiteral("efis-r4-v28"));
  const Values before = Entries(kAirspeedChip, 13);
  const QStringList unconfirmed{QStringLiteral("Vso 3 kn"), QStringLiteral("Vne 8 kn")};
  const QString question =
      QStringLiteral("These limits were neither read from this instrument nor typed in this window:\r\n\r\nVso 3 kn\r\n"
                     "Vne 8 kn\r\n\r\nSend them to the instrument?");
  // Enter picks the default answer, No, so the send ends as Canceled without connecting.
  Ui().ExpectBox(QStringLiteral("Send these limits?"), question, Prompt::kEnter);
  EXPECT_EQ(SendAirspeedColors(P(), kNewSpeeds, unconfirmed), EditorResult::Canceled);
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Sim().PacketsReceived('Q'), 0) << "never connected";
  EXPECT_EQ(Entries(kAirspeedChip, 13), before);

  // Yes lets the send go ahead with the usual connect and upload flow.
  Ui().ExpectBox(QStringLiteral("Send these limits?"), question, MbAnswer::Yes);
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload Successful"), QStringLiteral("Upload of airspeed constants successfully completed."),
                 MbAnswer::Ok);
  EXPECT_EQ(SendAirspeedColors(P(), kNewSpeeds, unconfirmed), EditorResult::Succeeded);
  Ui().VerifyAllAnswered();
  EXPECT_EQ(Entries(kAirspeedChip, 13), (Values{{24004, 19208, 12806, 7687}}));
}

// The cable is pulled while the values go out: the user hears of the
// failure, never of success, and the values chosen stay for another try.
TEST_F(SettingsEditorsTest, ConnectionLostWhileSendingIsAFailure) {
  On(QStringLiteral("efis-r4-v28"));
  // The chip stops answering once write packets arrive, so the connection fails in the middle of
  // the send.
  Sim().AddFault({.kind = sim::FaultKind::SilentChip, .packetKind = 'W'});
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("EFIS-R4: Operation aborted"), QStringLiteral("Connection with EFIS-R4 has been lost"),
                 MbAnswer::Ok);
  // The failed disconnect and the failed upload are both reported after the abort, in this order.
  Ui().ExpectBox(QStringLiteral("Disconnect not successful"), QString(), MbAnswer::Ok);
  Ui().ExpectBox(QStringLiteral("Upload failed"),
                 QStringLiteral("Upload of airspeed constants failed. Please check your connection and try again."),
                 MbAnswer::Ok);
  EXPECT_EQ(SendAirspeedColors(P(), kNewSpeeds), EditorResult::Failed);
  Ui().VerifyAllAnswered();
  // No box of the run may claim success, whatever its title.
  for (const QString& box : Ui().Boxes()) EXPECT_FALSE(box.contains(QStringLiteral("Successful"))) << box.toStdString();
  EXPECT_FALSE(P().transfer.job.out.jobSucceeded);
  // The chosen limits stay in the settings for a retry.
  EXPECT_EQ(P().settings.airspeedColorSpeeds, kNewSpeeds);
}

TEST_F(SettingsEditorsTest, PackageThatCannotBeWrittenSendsNothing) {
  On(QStringLiteral("efis-r4-v28"));
  // Points the package path at a folder that does not exist, so writing the package fails.
  P().dataFolder = t_.env.appData() + QStringLiteral("no such folder/");
  ExpectConnect();
  Ui().ExpectBox(QStringLiteral("Upload failed"), QStringLiteral("their package could not be written"), MbAnswer::Ok);
  EXPECT_EQ(SendMagneticInclination(P(), 10), EditorResult::Failed);
  Ui().VerifyAllAnswered();
  // No 'W' packets and no progress window: the failure comes before any transfer starts, and the
  // simulator keeps running.
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(Ui().Progress().opened, 0);
  EXPECT_EQ(SimMode(), sim::Simulator::Mode::Run);
}

}  // namespace
}  // namespace orvane::test
