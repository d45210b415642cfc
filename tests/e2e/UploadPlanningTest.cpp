// The package pass of an upload against the simulated instruments: packages
// built from an instrument's own flash, edited where a case needs it, are
// planned into the chip images; the tests look at the sections, the marked
// blocks and their contents, the load-with writes and every question and
// stop the user sees. Nothing is programmed here.
#include <QDir>

#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "link/HexText.h"
#include "sim/Presets.h"
#include "support/TestPackages.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace orvane::test {
namespace {

const QString kCanceled = QStringLiteral("Upload Canceled");

// A box the test expects: title, a fragment of the text, the answer.
struct Box {
  const char* title;
  const char* fragment;
  int answer;
};

class PlanTest : public SimFixture {
 protected:
  // Switches on the preset's instrument (edited) and connects to it.
  void Connected(const QString& preset, int type, const std::function<void(sim::InstrumentModel&)>& edit = {}) {
    Start(preset, {}, edit);
    model_ = *sim::BuildPreset(preset);
    if (edit) edit(model_);
    SelectType(type);
    ExpectConnectPrompt(ProductName(type));
    ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
    name_ = ProductName(type);
  }

  QString Package(const PackageSpec& spec) {
    return WritePackage(t_.env.appData() + QStringLiteral("update.efs"), model_, spec);
  }

  // Runs the package pass as an upload job does.
  bool Plan(const QString& path, TransferJobInputs in = {}) {
    in.newUploadFileName = path;
    RunTransferJob(P(), in);
    P().transfer.job.out = {};
    work_ = {};
    return PlanUpload(P(), work_);
  }

  void ExpectBoxes(const QList<Box>& boxes) {
    for (const Box& b : boxes) Ui().ExpectBox(QString::fromLatin1(b.title), QString::fromLatin1(b.fragment), b.answer);
  }
  // The abort path's box for a stop with this text.
  void ExpectStop(const QString& text, bool canceled = false) {
    Ui().ExpectBox(name_ + (canceled ? QStringLiteral(": Operation canceled") : QStringLiteral(": Operation aborted")),
                   text, MbAnswer::Ok);
  }

  ChipImage& Chip(int chip) { return P().link.chips[chip]; }
  const SectionRecord* Section(int chip, int type) {
    for (const SectionRecord& s : Chip(chip).sections)
      if (s.sectionType == type) return &s;
    return nullptr;
  }
  int SectionsOfType(int chip, int type) {
    return int(std::count_if(Chip(chip).sections.begin(), Chip(chip).sections.end(),
                             [type](const SectionRecord& s) { return s.sectionType == type; }));
  }
  QByteArray Cached(int chip, int block) {
    const auto& data = Chip(chip).blocks[block].data;
    return BytesToHex(QByteArray(reinterpret_cast<const char*>(data.data()), kBlockBytes));
  }
  QByteArray Flash(int chip, int block) { return Sim().ReadFlash(0, chip, block).toHex().toUpper(); }
  bool Marked(int chip, int block) { return Chip(chip).blocks[block].marked; }
  // Every block of the run marked, each holding what the lines say.
  void ExpectPlaced(int chip, int start, const QVector<QByteArray>& lines) {
    for (int b = 0; b < lines.size(); ++b) {
      EXPECT_TRUE(Marked(chip, start + b)) << "block " << start + b;
      EXPECT_EQ(Cached(chip, start + b), lines[b].toUpper()) << "block " << start + b;
    }
  }
  int MarkedBlocks(int chip) {
    return int(std::count_if(Chip(chip).blocks.begin(), Chip(chip).blocks.end(),
                             [](const CachedBlock& b) { return b.marked; }));
  }

  sim::InstrumentModel model_;
  UploadWork work_;
  QString name_;
};

// The EMS-R4 runs 3.0.0.7 and has no magnetometer.
struct VersionCase {
  const char* test;
  QString typeLine;
  std::array<int, 5> version;  // major, minor, kind, build, revision
  bool powerUser;
  bool autoUpgrade;
  bool upgradeForRma;
  QList<Box> boxes;
  const char* stop;  // empty: planned
  bool canceled;
};

class VersionRuleTest : public PlanTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRuleTest, AsksAndDecidesAsTheVersionsStand) {
  const VersionCase& c = GetParam();
  Connected(QStringLiteral("ems-r4"), 3);
  P().settings.powerUserMode = c.powerUser;
  const auto [major, minor, kind, build, revision] = c.version;
  const QString path = Package({.typeLine = c.typeLine, .edit = [&](Records& r) {
                                  SetVersionRecord(r, major, minor, kind, build, revision);
                                }});
  ExpectBoxes(c.boxes);
  const QString stop = QString::fromLatin1(c.stop);
  if (!stop.isEmpty() && stop != QLatin1String("Upload Not Necessary")) ExpectStop(stop, c.canceled);
  TransferJobInputs in;
  in.autoUpgrade = c.autoUpgrade;
  in.upgradeForRmaBackup = c.upgradeForRma;
  EXPECT_EQ(Plan(path, in), stop.isEmpty());
  Ui().VerifyAllAnswered();
  const FirmwareVersion now = P().link.learned.instrumentVersion;
  const TransferJobOutputs& out = P().transfer.job.out;
  EXPECT_EQ(out.stoppedBeforeWriting, !stop.isEmpty());
  EXPECT_EQ(out.uploadNotNecessary, stop == QLatin1String("Upload Not Necessary"));
  EXPECT_EQ(out.rmaSettingsUploaded, c.typeLine == kTypeRmaSettingsBackup);
  const bool takesPackageVersion = stop.isEmpty() && c.typeLine != kTypeRmaSettingsBackup;
  EXPECT_EQ(FormatVersion(now), takesPackageVersion ? FormatVersion({major, minor, kind, build, revision})
                                                   : QStringLiteral("3.0.0.7"))
      << "a stop restores the instrument's version";
  if (stop.isEmpty()) {
    // The version entry is the package's, except in an RMA settings upload.
    const SectionRecord* entry = Section(0, 12);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, c.typeLine == kTypeRmaSettingsBackup ? 3 : major);
    EXPECT_TRUE(entry->modified);
  }
}

const QString kUpgrade = kTypeUpgrade;
const Box kReupload{"Re-upload 3.0.0.7 firmware?",
                    "It appears that you have already loaded 3.0.0.7 firmware onto your EMS-R4 (serial number 30456). ",
                    MbAnswer::Yes};
Box Answer(Box box, int answer) {
  box.answer = answer;
  return box;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRuleTest,
    ::testing::Values(
        VersionCase{"Newer", kUpgrade, {3, 1, 0, 0, 0}, false, false, false, {}, "", false},
        VersionCase{"EqualAsksYes", kUpgrade, {3, 0, 0, 0, 7}, false, false, false, {kReupload}, "", false},
        VersionCase{"EqualAsksNo", kUpgrade, {3, 0, 0, 0, 7}, false, false, false, {Answer(kReupload, MbAnswer::No)},
                    "EMS-R4 serial number 30456: Upload Canceled", true},
        VersionCase{"EqualUnattendedNo", kUpgrade, {3, 0, 0, 0, 7}, false, true, false,
                    {Answer(kReupload, MbAnswer::No)}, "Upload Canceled - instrument already has this firmware", true},
        VersionCase{"SameBuildOtherRevision", kUpgrade, {3, 0, 0, 0, 6}, false, false, false, {}, "", false},
        VersionCase{"EqualSettings", kTypeSettingsBackup, {3, 0, 0, 0, 7}, false, false, false, {}, "", false},
        VersionCase{"OlderRefused", kUpgrade, {2, 9, 0, 0, 0}, false, false, false,
                    {{"Cannot overwrite new firmware with old",
                      "Error: Cannot overwrite newer EMS-R4 firmware (version 3.0.0.7) with older EMS-R4 firmware "
                      "(version 2.9.0.0)",
                      MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"OlderReleaseCandidateRefused", kUpgrade, {3, 0, -1, 0, 9}, false, false, false,
                    {{"Cannot overwrite new firmware with old", "(version 3.0.RC0.9)", MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"OlderPowerUser", kUpgrade, {2, 9, 0, 0, 0}, true, false, false,
                    {{"Overwrite new firmware with old?",
                      "Are you sure you want to overwrite newer EMS-R4 firmware (version 3.0.0.7) with older EMS-R4 "
                      "firmware (version 2.9.0.0)?",
                      MbAnswer::Yes}},
                    "", false},
        VersionCase{"OlderFullRestore", kTypeOverwriteAll, {2, 9, 0, 0, 0}, false, false, false,
                    {{"Overwrite new firmware with old?", "(version 2.9.0.0)?", MbAnswer::Yes}}, "", false},
        VersionCase{"RmaFromNewerFirmware", kTypeRmaSettingsBackup, {3, 1, 0, 0, 0}, false, false, false,
                    {{"Please upgrade firmware first",
                      "Error: Cannot load settings file from firmware version 3.1.0.0 onto instrument with older "
                      "firmware version 3.0.0.7\r\n\r\nPlease upgrade to firmware version 3.1.0.0 and try again.",
                      MbAnswer::Ok}},
                    "Upload Canceled", true},
        VersionCase{"RmaKeepsVersionRecord", kTypeRmaSettingsBackup, {2, 9, 0, 0, 0}, false, false, false, {}, "", false},
        VersionCase{"RmaPreStepNotNewer", kUpgrade, {3, 0, 0, 0, 7}, false, false, true, {}, "Upload Not Necessary",
                    false},
        VersionCase{"RmaPreStepNewer", kUpgrade, {3, 0, 0, 1, 0}, false, false, true, {}, "", false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace orvane::test
