#include "transfer/BackupCreation.h"

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "device/SectionTypes.h"
#include "link/Packet.h"
#include "oem/LockdownRecord.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/DatamapChooser.h"
#include "transfer/PackageFile.h"
#include "transfer/TransferJob.h"

namespace orvane {

namespace {

constexpr int kUserSettingsType = 30;
constexpr int kUserCalibrationsType = 37;
constexpr int kFactoryCalibrationType = 9;
constexpr int kRmaSectionTypes[] = {7, 9, 10, 12, 13, 14, 15, 18, 30, 37, 44};

const QString kReadError = QStringLiteral("Error Attempting to read from instrument!");

// Why the sections were not all written.
struct BackupStop {
  QString text;
  AbortKind kind = AbortKind::Failed;
};

// The package being written: every line goes to "<name>.partial" as soon as it
// is made, so a stop leaves on disk what was read up to then.
class BackupFile {
 public:
  BackupFile(const QString& name, int productType, const QString& typeLine)
      : name_(name), file_(name + kPartialSuffix), writer_(kPackageFileVersion, productType, typeLine, true) {}

  // Unbuffered: what Flush hands over is on disk even if the process ends
  // abruptly (a serial port that cannot be reopened ends the program).
  bool Open() {
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return Flush();
    error_ = file_.errorString();
    return false;
  }
  void BeginRecord(const PackageRecord& record) { writer_.BeginRecord(record); }
  void HexLine(const QByteArray& hex) {
    writer_.HexLine(hex);
    ++blockLines_;
  }

  // Hands what was written since the last call to the file.
  bool Flush() {
    const QByteArray& content = writer_.Content();
    // A write cut short (the disk filled up) says why only when asked for
    // the rest: the next write fails with the system's reason.
    while (written_ < content.size()) {
      const qint64 put = file_.write(content.constData() + written_, content.size() - written_);
      if (put <= 0) {
        error_ = file_.errorString();
        return false;
      }
      written_ += put;
    }
    return true;
  }

  // Closes the file as far as written; it keeps its ".partial" name when it
  // holds blocks read, and is removed when it holds nothing but the header.
  // True when it stays.
  bool Abandon() {
    if (file_.isOpen()) {
      Flush();
      file_.close();
    }
    if (!file_.exists()) return false;
    if (blockLines_ > 0) return true;
    file_.remove();
    return false;
  }

  // Closes the complete file and gives it its name (replacing an older file),
  // then writes its checksum file. An older backup's checksum file goes
  // first: it must never stand beside the new backup. The contents reach the
  // disk before the rename, and the rename before the upload writes its
  // first block: after a power loss the backup taken before the upload is
  // there, whole, under its name.
  bool Complete() {
    if (!Flush()) return false;
    if (!file_.flush()) {
      error_ = file_.errorString();
      return false;
    }
    if (!SyncFile(file_.handle(), &error_)) return false;
    file_.close();
    const QString checksum = ChecksumFileName(name_);
    if (QFile::exists(checksum) && !QFile::remove(checksum)) {
      error_ = QStringLiteral("its old checksum file ") + checksum + QStringLiteral(" cannot be removed");
      return false;
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file_.fileName().toStdString()),
                            std::filesystem::path(name_.toStdString()), error);
    if (error) {
      error_ = QString::fromStdString(error.message());
      return false;
    }
    return SyncFolderOf(name_, &error_) && WriteChecksumFile(name_, writer_.Content(), &error_);
  }

  QString ErrorText() const { return QStringLiteral("Error writing backup file ") + name_ + QStringLiteral(": ") + error_; }

 private:
  QString name_;
  QFile file_;
  PackageWriter writer_;
  qsizetype written_ = 0;
  int blockLines_ = 0;
  QString error_;
};

bool IsRmaSectionType(int type) {
  return std::find(std::begin(kRmaSectionTypes), std::end(kRmaSectionTypes), type) != std::end(kRmaSectionTypes);
}

int ChipsOfPort(const LinkState& link) { return std::clamp(link.chipCount, 0, kMaxChips); }

// Marks the sections to back up; the lockdown record of an OEM lock or unlock
// file is generated here. False when the instrument cannot take such a record.
bool ChooseSections(Program& program, QByteArray& lockdownText) {
  const TransferJobInputs& in = program.transfer.job.in;
  LinkState& link = program.link;
  bool hasLockdownSection = false;
  for (int c = 0; c < ChipsOfPort(link); ++c) {
    for (SectionRecord& s : link.chips[c].sections) {
      const int type = s.sectionType;
      if (in.oemSettingsBackup) {
        s.chosen = !in.oemUnlock && ((in.oemUserSettings && type == kUserSettingsType) ||
                                     (in.oemChecklists && type == kChecklistSectionType) ||
                                     (in.oemUserCalibrations && type == kUserCalibrationsType) ||
                                     (in.oemVersionRecord && type == kVersionRecordType));
        if (type == kLockdownSectionType) {
          hasLockdownSection = true;
          if (in.oemLock || in.oemUnlock)
            lockdownText = GenerateLockDownString(program.settings, s.blockTotal * kBlockBytes, in.oemUnlock);
        }
      } else if (in.rmaSettingsBackup) {
        s.chosen = IsRmaSectionType(type);
      } else {
        s.chosen = true;
      }
    }
  }
  return !(in.oemSettingsBackup && (in.oemLock || in.oemUnlock) && !hasLockdownSection);
}

QString TypeLine(const TransferJobInputs& in, bool overwriteAll) {
  if (overwriteAll) return kTypeOverwriteAll;
  if (in.oemSettingsBackup) return kTypeSettingsBackup;
  if (in.rmaSettingsBackup) return kTypeRmaSettingsBackup;
  return kTypeUpgrade;
}

int BlocksToRead(const LinkState& link) {
  int total = 0;
  for (int c = 0; c < ChipsOfPort(link); ++c)
    for (const SectionRecord& s : link.chips[c].sections)
      if (s.chosen && !IsNType(s.sectionType)) total += s.blockTotal;
  return total;
}

int HighestType(const LinkState& link) {
  int highest = -1;
  for (int c = 0; c < ChipsOfPort(link); ++c)
    for (const SectionRecord& s : link.chips[c].sections) highest = std::max(highest, s.sectionType);
  return highest;
}

// Reads one block of a chip into the link's block data; the stop when the
// instrument did not give it, or the user stopped the job.
std::optional<BackupStop> ReadBlock(Program& program, int chip, int block) {
  const PacketResult read = RequestBlock(program, chip, block);
  CountRetries(program, read.failedAttempts);
  if (read.ok) return {};
  if (read.cause == PacketCause::Canceled) return BackupStop{QStringLiteral("Backup Canceled"), AbortKind::Canceled};
  return BackupStop{kReadError};
}

// Writes the records in ascending order of type, chip by chip within a type;
// nothing when all went well, else the reason to stop.
std::optional<BackupStop> WriteSections(Program& program, BackupFile& file, const QByteArray& lockdownText) {
  const TransferJobInputs& in = program.transfer.job.in;
  LinkState& link = program.link;
  const bool negateCalibrations = UsesSectionTypes9And30(link.learned.instrumentProductType) &&
                                  !in.oemSettingsBackup && !in.rmaSettingsBackup;
  const bool lockdownRecord = in.oemLock || in.oemUnlock;
  const int chips = ChipsOfPort(link);
  qsizetype lockdownUsed = 0;
  for (int type = 0; type <= HighestType(link); ++type) {
    for (int c = 0; c < chips; ++c) {
      const QVector<SectionRecord>& sections = link.chips[c].sections;
      for (qsizetype si = 0; si < sections.size(); ++si) {
        const SectionRecord& s = sections[si];
        if (s.sectionType != type || !(s.chosen || (type == kLockdownSectionType && lockdownRecord))) continue;
        PackageRecord record;
        record.sectionId = type;
        record.sectionName = s.name;
        record.whichChip = c + 1;
        if (IsNType(type)) {
          record.marker = 'N';
          record.values = {s.version, s.startBlock, s.blockTotal, s.sectionCrc};
          file.BeginRecord(record);
          continue;
        }
        const bool negate = negateCalibrations && (type == kFactoryCalibrationType || type == kUserSettingsType);
        record.versionNumber = negate ? -s.version : s.version;
        record.startingBlock = s.startBlock;
        record.numberOfBlocks = s.blockTotal;
        file.BeginRecord(record);
        for (int b = 0; b < s.blockTotal; ++b) {
          if (s.chosen) {
            ShowStatus(program,
                       QStringLiteral("Reading Chip %1/%2, Section %3/%4, Block %5/%6")
                           .arg(c + 1)
                           .arg(link.chipCount)
                           .arg(si + 1)
                           .arg(sections.size())
                           .arg(b + 1)
                           .arg(s.blockTotal),
                       false);
            StepProgress(program);
            if (std::optional<BackupStop> stop = ReadBlock(program, c, s.startBlock + b)) return stop;
            file.HexLine(BlockDataHex(program));
          } else {
            if (lockdownText.size() - lockdownUsed < kHexLineDigits)
              return BackupStop{QStringLiteral("Error: Mal-Formed Lockdown Data")};
            file.HexLine(lockdownText.mid(lockdownUsed, kHexLineDigits));
            lockdownUsed += kHexLineDigits;
          }
          if (!file.Flush()) return BackupStop{file.ErrorText()};
        }
      }
    }
  }
  return {};
}

}  // namespace

QString BackupCaption(const Program& program) { return DeviceCaption(program, QStringLiteral(" Backup of ")); }

bool CreateBackup(Program& program) {
  const TransferJobInputs& in = program.transfer.job.in;
  LinkState& link = program.link;
  program.ui.SetProgressCaption(BackupCaption(program));
  ShowStatus(program, QStringLiteral("Reading current configuration"), false);

  QByteArray lockdownText;
  if (!ChooseSections(program, lockdownText)) {
    StopTransferJob(program,
                    QStringLiteral("Error: The firmware on this instrument is too old to support lock/unlock of OEM settings."));
    return false;
  }
  bool overwriteAll = !in.oemSettingsBackup && !in.rmaSettingsBackup;
  if (program.settings.powerUserDev && !in.rmaSettingsBackup && !in.upgradeForRmaBackup && !in.oemSettingsBackup) {
    ShowStatus(program, QStringLiteral("Please choose sections to back up"), false);
    ChooseDatamapEntries(program, overwriteAll);
    program.ui.DisableProgressWindow();
  }
  if (in.bfName.isEmpty()) return true;

  BackupFile file(in.bfName, link.learned.instrumentProductType, TypeLine(in, overwriteAll));
  if (!file.Open()) {
    const QString error = file.ErrorText();
    file.Abandon();
    StopTransferJob(program, error);
    return false;
  }
  const int total = BlocksToRead(link);
  SetProgressRange(program, 0, total > 0 ? total : 1);
  SetProgressValue(program, 0);
  program.transfer.partialBackup = in.bfName + kPartialSuffix;
  const std::optional<BackupStop> stop = WriteSections(program, file, lockdownText);
  if (!stop && file.Complete()) {
    program.transfer.partialBackup.clear();
    program.Log(QStringLiteral("Backup written to ") + in.bfName);
    program.trail.File(in.bfName);
    return true;
  }
  const BackupStop why = stop.value_or(BackupStop{file.ErrorText()});
  if (file.Abandon()) {
    program.Log(QStringLiteral("Backup stopped; what was read is in ") + in.bfName + kPartialSuffix);
  } else {
    program.transfer.partialBackup.clear();
    program.Log(QStringLiteral("Backup stopped; no partial file kept"));
  }
  StopTransferJob(program, why.text, why.kind);
  return false;
}

}  // namespace orvane
