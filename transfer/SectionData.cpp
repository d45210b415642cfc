#include "transfer/SectionData.h"

#include <algorithm>
#include <cmath>

#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "oem/LockdownRecord.h"
#include "shell/Catalogue.h"
#include "shell/FileRoutines.h"
#include "shell/Program.h"
#include "transfer/VerifyPackage.h"

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kReadError = QStringLiteral("Error Attempting to read from Device!");
constexpr int kTransientLineType = 42;  // written unmarked by a full restore on products 8 and 14

int LittleEndian16(const QByteArray& bytes, qsizetype at) {
  return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8;
}

int BigEndian16(const QByteArray& bytes, qsizetype at) { return uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]); }

QString TooOldFirmwareText() {
  return QStringLiteral("Cannot load settings backup because firmware on this instrument is too old.") + kCrLf +
         QStringLiteral("Please upgrade the instrument's firmware.");
}

QByteArray BlockBytes(const std::array<uint8_t, kBlockBytes>& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()), kBlockBytes);
}

// Reads one block of the instrument; the stop when it cannot be read.
PlanResult ReadInstrumentBlock(Program& program, int chip, int block, std::array<uint8_t, kBlockBytes>& data) {
  const ChipImage& image = program.link.chips[chip];
  if (!image.present || block < 0 || block >= image.blockCount) return PlanStop{kReadError};
  const PacketResult read = RequestBlock(program, chip, block);
  CountRetries(program, read.failedAttempts);
  if (!read.ok) return read.cause == PacketCause::Canceled ? Canceled() : PlanStop{kReadError};
  data = read.blockData;
  return std::nullopt;
}

}  // namespace

bool IsPreservedType(int type) { return IsOneOf(type, {19, 20, 21, 22, 23, 32, 40}); }

int CompanionTarget(int type) {
  switch (type) {
    case 24: return 19;
    case 25: return 20;
    case 26: return 21;
    case 27: return 22;
    case 28: return 23;
    case 33: return 32;
    case 41: return 40;
    default: return -1;
  }
}

bool IsLoadWithType(int type) { return IsOneOf(type, {45, 46, 47, 48}); }

bool IsCalibrationType(int type, int productType) {
  return (type == kFactoryCalibrationType || type == kUserSettingsType) && UsesSectionTypes9And30(productType);
}

bool PlannedRecord::Placed(const Program& program) const {
  return write && program.link.chips[chip].present && (overwrite || !Found() || needsMove);
}


void SectionData::SetBlock(int chip, int block, const QByteArray& bytes, bool mark) {
  CachedBlock& entry = program_.link.chips[chip].blocks[block];
  std::copy_n(bytes.constData(), kBlockBytes, reinterpret_cast<char*>(entry.data.data()));
  entry.loaded = true;
  if (mark) entry.marked = true;
}

// A load-with write is programmed before the reset. The image keeps what the
// block holds from then on, so that a section CRC and a sector rewritten
// after the reset cover it; a marked block keeps its own contents, which are
// programmed after the reset and so win.
void SectionData::AddLoadWith(int chip, int block, const QByteArray& hex) {
  work_.loadWith.push_back({chip, block, hex});
  work_.chipsTouched[chip] = true;
  if (!program_.link.chips[chip].blocks[block].marked) SetBlock(chip, block, HexToBytes(hex), false);
}

PlanResult SectionData::Place(PlannedRecord& record) {
  const bool placed = record.Placed(program_);
  const int type = record.fields.sectionId;
  if (placed) {
    const char marker = record.fields.marker;
    const bool companionNotFound =
        CompanionTarget(type) >= 0 && !record.Found() && record.fields.versionNumber == 1;
    const bool oldDataNeeded =
        marker == 'M' ||
        (marker == 'W' && (IsCalibrationType(type, productType_) || type == kLockdownSectionType || companionNotFound ||
                           record.moveFlag || (record.loadWith && IsLoadWithType(type)) || record.needsMove));
    if (oldDataNeeded) {
      if (auto stop = ReadOldData(record)) return stop;
    }
  }
  if (record.fields.marker != 'W') return std::nullopt;
  return TakeHexLines(record);
}

// The old blocks of the section go to the first part of its new place. A
// section that grows gets no more than it had; one that shrinks keeps its
// beginning. A calibration image is read whole: its second half is merged
// with the package's.
//
// A record that goes out through the loader update's writes copies its old
// blocks there too (a section loaded with a companion moves this way). A
// companion section borrows its place only until the reset: its lines are
// written before it, and the old blocks read here go into the image, so the
// place holds them again after the reset. Blocks an earlier record has filled
// are not read; that record's contents are what the place keeps.
PlanResult SectionData::ReadOldData(const PlannedRecord& record) {
  const PackageRecord& f = record.fields;
  if (f.marker == 'M' && f.keepWhole != 0 && f.numberOfBlocks < record.oldCount)
    return PlanStop{QStringLiteral("Data will not fit in new location and cannot be truncated!")};
  const bool calibration = IsCalibrationType(f.sectionId, productType_);
  const bool skipMarked = record.moveFlag || IsLoadWithType(f.sectionId);
  const int sourceChip = record.Found() ? record.foundChip : record.chip;
  const int reads = calibration ? record.oldCount : std::min(f.numberOfBlocks, record.oldCount);
  const int shownTotal = std::max(f.numberOfBlocks, reads);
  const ChipImage& target = program_.link.chips[record.chip];
  oldData_.clear();
  for (int b = 0; b < reads; ++b) {
    const bool intoPlace = b < f.numberOfBlocks;
    const int block = f.startingBlock + b;
    if (intoPlace && skipMarked && target.blocks[block].marked) continue;
    ShowStatus(program_,
               QStringLiteral("Preparing Update (Section %1: %2/%3)").arg(f.sectionId).arg(b + 1).arg(shownTotal),
               false);
    std::array<uint8_t, kBlockBytes> data{};
    if (auto stop = ReadInstrumentBlock(program_, sourceChip, record.oldStart + b, data)) return stop;
    const QByteArray bytes = BlockBytes(data);
    if (calibration) oldData_ += bytes;
    if (!intoPlace) continue;
    if (record.loadWith) {
      AddLoadWith(record.chip, block, BytesToHex(bytes));
    } else {
      SetBlock(record.chip, block, bytes, true);
    }
  }
  return std::nullopt;
}

PlanResult SectionData::TakeHexLines(PlannedRecord& record) {
  PackageRecord& f = record.fields;
  const bool keep = record.write && program_.link.chips[record.chip].present && (record.overwrite || !record.Found());
  const bool calibration =
      keep && IsCalibrationType(f.sectionId, productType_) && f.versionNumber >= -4095 && record.Found();
  const bool lockdown = keep && f.sectionId == kLockdownSectionType && !work_.overwriteAll;
  const bool viaLoadWith = record.moveFlag || record.loadWith;
  const bool mark = !(f.sectionId == kTransientLineType && work_.overwriteAll && IsOneOf(productType_, {8, 14}));
  if (calibration) {
    if (auto stop = CalibrationVersion(record)) return stop;
  }
  QByteArray calibrationImage;
  for (int b = 0; b < f.numberOfBlocks; ++b) {
    QByteArray hex;
    if (auto error = reader_.ReadHexLine(hex)) return PlanStop{*error};
    if (!keep) continue;
    const int block = f.startingBlock + b;
    if (calibration) {
      calibrationImage += HexToBytes(hex);
    } else if (lockdown) {
      if (auto stop = LockdownLine(record, b, hex)) return stop;
      SetBlock(record.chip, block, HexToBytes(hex), true);
    } else if (viaLoadWith) {
      AddLoadWith(record.chip, block, hex);
    } else {
      SetBlock(record.chip, block, HexToBytes(hex), mark);
    }
  }
  if (!calibration) return std::nullopt;
  if (auto stop = MergeCalibration(record, calibrationImage)) return stop;
  for (int b = 0; b < f.numberOfBlocks; ++b)
    SetBlock(record.chip, f.startingBlock + b, calibrationImage.mid(qsizetype(b) * kBlockBytes, kBlockBytes), true);
  return std::nullopt;
}

// Brings the record's version and the instrument's calibration layout together
// before the image is taken.
PlanResult SectionData::CalibrationVersion(PlannedRecord& record) {
  int& version = record.fields.versionNumber;
  const int existing = record.existingVersion;
  if (!work_.settingsPackage && !work_.rmaPackage && version >= kCalibrationLayoutBit && existing < kCalibrationLayoutBit)
    version = existing | kCalibrationLayoutBit;
  if (version < kCalibrationLayoutBit && existing >= kCalibrationLayoutBit) {
    if (work_.settingsPackage)
      return PlanStop{QStringLiteral("Cannot load settings backup because these settings are from a instrument with "
                                     "old firmware.") +
                      kCrLf +
                      QStringLiteral("To fix this problem, you will need to create a new settings backup using a "
                                     "instrument ") +
                      kCrLf + QStringLiteral("that has been upgraded to the latest firmware.")};
    if (work_.rmaPackage) version |= kCalibrationLayoutBit;
  }
  return std::nullopt;
}

// The package's image with the instrument's own parts kept.
//
// New layout from a settings backup: in each half, the unit area is taken to
// start at the half's first byte (the header block belongs to it) and to run
// for the length the instrument's header gives, followed by its CRC. Those
// bytes are the instrument's and stay, whatever block boundaries they cross;
// the CRC behind them is written anew over the kept bytes (it equals the one
// just verified, so the join never leaves a stale check); every later byte
// of the half is the package's. The halves may differ in size between
// instrument and package; each side's halves are found by its own size.
PlanResult SectionData::MergeCalibration(const PlannedRecord& record, QByteArray& image) {
  const PackageRecord& f = record.fields;
  if (f.versionNumber >= kCalibrationLayoutBit) {
    if (!work_.settingsPackage) return std::nullopt;
    if (record.existingVersion < kCalibrationLayoutBit) return PlanStop{TooOldFirmwareText()};
    const qsizetype packageHalf = qsizetype(f.numberOfBlocks / 2) * kBlockBytes;
    const qsizetype instrumentHalf = qsizetype(record.oldCount / 2) * kBlockBytes;
    const QString badSize = QStringLiteral("Cannot load settings backup: invalid unit eeprom size.");
    const QString badCrc = QStringLiteral("Cannot load settings backup: old eeprom CRC is invalid.");
    if (packageHalf < kBlockBytes || instrumentHalf < kBlockBytes || oldData_.size() < 2 * instrumentHalf)
      return PlanStop{badSize};
    for (int half = 0; half < 2; ++half) {
      const qsizetype at = half * packageHalf;
      const qsizetype from = half * instrumentHalf;
      if (LittleEndian16(oldData_, from + 4) != LittleEndian16(image, at + 4)) return PlanStop{badSize};
      if (LittleEndian16(oldData_, from + 6) < LittleEndian16(image, at + 6)) return PlanStop{TooOldFirmwareText()};
      const int unitBytes = LittleEndian16(oldData_, from + 2);
      if (unitBytes + 2 > std::min(packageHalf, instrumentHalf)) return PlanStop{badCrc};
      const QByteArray unit = oldData_.mid(from, unitBytes);
      const uint16_t crc = Crc16(unit);
      if (BigEndian16(oldData_, from + unitBytes) != crc) return PlanStop{badCrc};
      image.replace(at, unitBytes, unit);
      image[at + unitBytes] = char(crc >> 8);
      image[at + unitBytes + 1] = char(crc & 0xFF);
    }
    return std::nullopt;
  }
  if (work_.settingsPackage && f.sectionId == kUserSettingsType && !IsOneOf(productType_, {1, 3, 4, 6}))
    return PlanStop{QStringLiteral("Can't do settings backup for ") + ProductName(productType_)};
  if ((work_.rmaPackage || work_.settingsPackage) && IsEfis(productType_)) {
    // The unit bytes of each half's first block stay the instrument's: a
    // settings or RMA backup may come from another instrument (another
    // aircraft's settings, a replacement board) and must not give this unit
    // that one's.
    const bool factory = f.sectionId == kFactoryCalibrationType;
    const int secondHalf = factory ? 2 : 64;
    const int first = factory ? 19 : 33;
    const int last = factory ? 24 : 34;
    for (const int block : {0, secondHalf}) {
      const qsizetype at = qsizetype(block) * kBlockBytes;
      if (block >= f.numberOfBlocks || at + kBlockBytes > oldData_.size()) continue;
      for (int i = first; i <= last; ++i) image[at + i] = oldData_[at + i];
    }
  }
  return std::nullopt;
}

PlanResult SectionData::LockdownLine(const PlannedRecord& record, int line, QByteArray& hex) {
  if (line == 0 && !work_.settingsPackage) {
    InstrumentLockdown instrument;
    LinkLockdownSource source(program_);
    if (!source.ReadLockdownSection(instrument)) return PlanStop{kReadError, AbortKind::Failed, true};
    if (instrument.fields.Locks()) {
      const QString owner = QString::fromLatin1(instrument.fields.companyName.value_or(QByteArray()));
      const QString contact = QString::fromLatin1(instrument.fields.contactText.value_or(QByteArray()));
      const int answer = SafeMsgBox(
          program_,
          QStringLiteral("The settings on this unit have been locked by manufacturer: ") + kCrLf + owner + kCrLf + kCrLf +
              QStringLiteral("To get latest firmware and manufacturer-approved settings:") + kCrLf + contact + kCrLf +
              kCrLf + QStringLiteral("The firmware update you are ") +
              QStringLiteral("performing requires a matching manufacturer-approved settings file.") + kCrLf + kCrLf +
              QStringLiteral("Have you downloaded this file?"),
          Mb::YesNo, QStringLiteral("Do you have a matching manufacturer-approved settings file?"));
      if (answer != MbAnswer::Yes)
        return PlanStop{QStringLiteral("Please try this operation again when you have the latest "
                                       "manufacturer-approved ") +
                        kCrLf + QStringLiteral("settings for this firmware update.") + kCrLf + kCrLf +
                        QStringLiteral("To get latest firmware and manufacturer-approved settings: ") + kCrLf + contact};
      if (auto stop = AskForOemSettingsFile(record)) return stop;
    }
  }
  if (program_.transfer.job.in.clearLockdown && work_.settingsPackage) hex = QByteArray(kHexLineDigits, '0');
  return std::nullopt;
}

PlanResult SectionData::AskForOemSettingsFile(const PlannedRecord& record) {
  const QString name = ShowOpenDialog(program_.ui, program_.settings.oemBackupFolder,
                                      QStringLiteral("OEM Settings File (*.efs)|*.efs|All Files (*.*)|*.*"), QString());
  if (name.isEmpty()) return PlanStop{QStringLiteral("User canceled upload")};
  program_.Log(QStringLiteral("User chose file: ") + name);
  const LearnedValues& learned = program_.link.learned;
  LinkLockdownSource source(program_);
  VerifyPackageRequest request;
  request.fileName = name;
  request.expectedProductType = productType_;
  request.requireOemSettings = true;
  request.checkLockdown = true;
  request.expectedLockdownVersion = record.fields.versionNumber;
  request.instrumentVersion = learned.instrumentVersion;
  request.instrumentSerial = learned.instrumentSerial;
  request.lockdown = &source;
  const int aborts = program_.link.abortCount;
  const PackageCheck check = VerifyPackage(program_, request);
  if (program_.link.abortCount != aborts) return PlanStop{kReadError, AbortKind::Failed, true};
  if (check.error) return PlanStop{check.errorText};
  TransferJobOutputs& out = program_.transfer.job.out;
  out.oemSettingsFile = name;
  out.oemSettingsSha256 = check.sha256;
  out.oemSettingsClearsLockdown = check.clearsLockdown;
  return std::nullopt;
}

PlanResult ConvertPsoc2CalibrationTable(Program& program) {
  constexpr int kChip = 1;
  constexpr int kScaledOffsets[] = {20, 22, 23, 25, 28};
  ChipImage& chip = program.link.chips[kChip];
  const auto table = std::find_if(chip.sections.begin(), chip.sections.end(),
                                  [](const SectionRecord& s) { return s.sectionType == kPsoc2CalibrationType; });
  if (table == chip.sections.end())
    return PlanStop{QStringLiteral("Fatal upgrade error: Couldn't find old PSoC2 Calibration table!")};
  for (int b = 0; b < table->blockTotal; ++b) {
    const int block = table->startBlock + b;
    std::array<uint8_t, kBlockBytes> data{};
    if (auto stop = ReadInstrumentBlock(program, kChip, block, data)) return stop;
    if (b == 0) {
      // Quartered and rounded to the nearest, halves to the even neighbour.
      for (int offset : kScaledOffsets)
        data[offset] = uint8_t(int8_t(std::nearbyint(int8_t(data[offset]) * 0.25)));
    }
    CachedBlock& entry = chip.blocks[block];
    entry.data = data;
    entry.loaded = true;
    entry.marked = entry.marked || b == 0;
  }
  table->modified = true;
  table->version = 1;
  return std::nullopt;
}

}  // namespace orvane
