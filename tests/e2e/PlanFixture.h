// The package pass of an upload against the simulated instruments, as the
// tests see it: an instrument switched on and connected, a package built from
// its own flash and edited where a case needs it, the pass run as an upload
// job runs it, and ways to look at the chip images it leaves.
#pragma once

#include <QByteArray>
#include <QList>

#include "e2e/SimFixture.h"
#include "link/Connection.h"
#include "link/HexText.h"
#include "sim/Presets.h"
#include "support/TestPackages.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace orvane::test {

inline const QString kCanceled = QStringLiteral("Upload Canceled");

// A box the test expects: title, a fragment of the text, the answer.
struct Box {
  const char* title;
  const char* fragment;
  int answer;
};

class PlanTest : public SimFixture {
 protected:
  // Switches on the preset's instrument (edited) and connects to it;
  // connecting asks the questions given after the first.
  void Connected(const QString& preset, int type, const std::function<void(sim::InstrumentModel&)>& edit = {},
                 const QList<Box>& connectBoxes = {}) {
    Start(preset, {}, edit);
    model_ = *sim::BuildPreset(preset);
    if (edit) edit(model_);
    SelectType(type);
    ExpectConnectPrompt(ProductName(type));
    ExpectBoxes(connectBoxes);
    ASSERT_TRUE(Connect(P(), {.newConnection = true, .reporting = true}));
    name_ = ProductName(type);
  }

  QString Package(const PackageSpec& spec) {
    return WritePackage(t_.env.appData() + QStringLiteral("update.efs"), model_, spec);
  }

  // Prepares the job as an upload does; then Pass runs the package pass.
  void Prepare(const QString& path, TransferJobInputs in = {}) {
    in.newUploadFileName = path;
    RunTransferJob(P(), in);
    P().transfer.job.out = {};
    work_ = {};
  }
  bool Pass() { return PlanUpload(P(), work_); }
  bool Plan(const QString& path, const TransferJobInputs& in = {}) {
    Prepare(path, in);
    return Pass();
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

inline Box Answer(Box box, int answer) {
  box.answer = answer;
  return box;
}

// Fills every hex line of the record with one byte value.
inline void FillLines(PackageRecord& r, const char* byteHex, int count = -1) {
  if (count >= 0) r.numberOfBlocks = count;
  r.hexLines = QVector<QByteArray>(r.numberOfBlocks, QByteArray(byteHex).repeated(kBlockBytes));
}

// Keeps only the records of these types.
inline void KeepOnly(Records& records, std::initializer_list<int> types) {
  std::erase_if(records, [&](const PackageRecord& r) { return std::find(types.begin(), types.end(), r.sectionId) == types.end(); });
}

constexpr int kCodeType = 1;  // the main chip's firmware

// The preset's firmware at another version: its version entry and its code
// section changed, everything that belongs to the unit left out.
inline void FirmwareOnly(Records& r, std::array<int, 4> version, const char* codeByte) {
  KeepOnly(r, {kCodeType, 12});
  SetVersionRecord(r, version[0], version[1], 0, version[2], version[3]);
  PackageRecord& code = *FindRecord(r, kCodeType);
  code.overwriteExisting = QStringLiteral("ON_VS_CHANGE");
  code.versionNumber = version[0] * 100 + version[1] * 10 + version[3];  // as the simulator numbers its code
  FillLines(code, codeByte);
}

}  // namespace orvane::test
