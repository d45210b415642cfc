// The package pass of an upload: the package is read record by record, and
// each record decides what its section of the instrument shall hold — kept,
// replaced, moved, or refused with a question or a stop — before anything is
// written to the instrument.
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>

#include "device/Datamap.h"
#include "device/FirmwareVersion.h"
#include "device/SectionTypes.h"
#include "link/BusAccess.h"
#include "link/DatamapReading.h"
#include "link/Packet.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/ChecklistConversion.h"
#include "transfer/PackageFile.h"
#include "transfer/PackageSize.h"
#include "transfer/SectionData.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"
#include "transfer/VerifyPackage.h"

namespace orvane {

namespace {

// Plans an upload from an update package before anything is written to the instrument: PlanUpload
// reads the file, rechecks its hash against the verified one, runs the package checks, then hands
// the bytes to a PackagePass. The pass reads the header, then takes each record in turn through a
// fixed chain: index checks, overwrite flag, value rules, checklist and existing-section rules,
// Locate, WriteDecision, placement, then the datamap update. The chain edits the shared chip
// images in link_.chips and the learned values as it goes. Records also depend on each other:
// loadedCompanions_ set by one record decides how a later one is loaded. The first stop ends the
// pass and puts back the instrument and EDC versions saved by Header.
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kPreservedVersionedType = 32;  // versions of 100 and above are an older numbering
constexpr int kCompanionFlags = 49;
constexpr FirmwareVersion kPsoc2TableChange{1, 2, 0, 0, 0};

// Returns the index of the first section of that type in the chip image, or -1 when there is none.
int FindSection(const ChipImage& chip, int type) {
  for (qsizetype i = 0; i < chip.sections.size(); ++i)
    if (chip.sections[i].sectionType == type) return int(i);
  return -1;
}

// Below 0, 0 or above 0 as a is older, equal or newer than b: major, minor,
// release kind and build, then the revision when asked for.
int CompareVersions(const FirmwareVersion& a, const FirmwareVersion& b, bool withRevision) {
  // When the revision is not wanted it becomes 0 on both sides, so it cannot change the result.
  const auto key = [withRevision](const FirmwareVersion& v) {
    return std::array{v.major, v.minor, v.releaseKind, v.build, withRevision ? v.revision : 0};
  };
  const auto ka = key(a), kb = key(b);
  // std::array compares element by element, so the first field that differs decides. Example: 1.2
  // build 9 against 1.10 build 0 stops at minor, 2 < 10, and gives -1.
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Carries one upload's package pass. The instrument's versions are saved at the header, and
// companion flags are shared from one record to the next, so one object must run the whole package
// through Run.
class PackagePass {
 public:
  // productType_ is copied here, before any record runs. SerialNumberRecord later changes
  // learned.instrumentProductType, but rules keyed on productType_ still see the type the
  // instrument had before the package.
  PackagePass(Program& program, UploadWork& work, PackageReader& reader)
      : program_(program),
        work_(work),
        reader_(reader),
        link_(program.link),
        productType_(program.link.learned.instrumentProductType),
        data_(program, work, reader, productType_) {}

  PlanResult Run();

 private:
  PlanResult Header();
  PlanResult Record(PlannedRecord& r);
  PlanResult CheckIndexes(const PackageRecord& f) const;
  PlanResult CheckPlace(const PlannedRecord& r) const;
  PlanResult ValueRecord(PlannedRecord& r);
  PlanResult ValueRules(PlannedRecord& r);
  PlanResult EdcVersionRecord(const FirmwareVersion& edc);
  PlanResult SerialNumberRecord(int a, int b);
  PlanResult VersionRules(PlannedRecord& r);
  void ChecklistRule(PlannedRecord& r);
  PlanResult ExistingSectionRules(PlannedRecord& r);
  PlanResult SettingsMismatch(PlannedRecord& r, const QString& why);
  void Locate(PlannedRecord& r);
  PlanResult WriteDecision(PlannedRecord& r);
  void UpdateRecord(const PlannedRecord& r);
  PlanResult ConvertChecklists(const PlannedRecord& r);
  // Asks through SafeMsgBox and returns the button chosen. Callers treat anything but Yes as a
  // refusal.
  int Ask(const QString& text, int buttons, const QString& title) { return SafeMsgBox(program_, text, buttons, title); }
  QString DeviceName() const { return ProductName(link_.qbxDevices[link_.targetQbxIndex].productType); }
  // Both settings backups and RMA settings backups follow the settings rules.
  bool SettingsLike() const { return work_.settingsPackage || work_.rmaPackage; }

  Program& program_;
  UploadWork& work_;
  PackageReader& reader_;
  LinkState& link_;
  const int productType_;
  // Instrument and EDC versions as they were before any record. The version rules compare against
  // these, and Run restores them when the pass stops.
  FirmwareVersion savedVersion_;
  FirmwareVersion savedEdc_;
  // Indexed by section ID and set by WriteDecision when a companion section is loaded. Later
  // records read it through loadWith, so it must survive between records.
  std::array<bool, kCompanionFlags> loadedCompanions_{};
  SectionData data_;
};

// Header must succeed first. It sets the package kind and prunes the chip images that every record
// rule relies on.
PlanResult PackagePass::Run() {
  if (auto stop = Header()) return stop;
  PackageRecord fields;
  std::optional<QString> error;
  PlanResult stop;
  // Reading ends at the first record that stops the pass, or when the reader has no more records.
  while (!stop && reader_.ReadRecord(fields, error)) {
    PlannedRecord record;
    record.fields = fields;
    stop = Record(record);
  }
  // A reader error only becomes the result when no record stopped the pass first.
  if (!stop && error) stop = PlanStop{*error};
  // On any stop, the versions the records wrote into learned values are put back, so a canceled
  // pass leaves the instrument's own versions.
  if (stop) {
    link_.learned.instrumentVersion = savedVersion_;
    link_.learned.edcVersion = savedEdc_;
  }
  return stop;
}

PlanResult PackagePass::Header() {
  int fileVersion = 0;
  int productId = 0;
  QString typeLine;
  // The header is read in a fixed order: file version, product ID, type line. The first failure
  // stops the pass.
  if (auto error = reader_.ReadFileVersion(fileVersion)) return PlanStop{*error};
  if (fileVersion >= kFirstUnknownPackageVersion)
    return PlanStop{QStringLiteral("This program does not yet support version ") + QString::number(fileVersion) +
                    QStringLiteral(" update files")};
  if (auto error = reader_.ReadProductId(productId)) return PlanStop{*error};
  if (auto error = reader_.ReadTypeLine(typeLine)) return PlanStop{*error};
  // The type line decides the package kind for every later rule. Any line that is neither backup
  // type leaves both flags false.
  work_.settingsPackage = typeLine == kTypeSettingsBackup;
  work_.rmaPackage = typeLine == kTypeRmaSettingsBackup;
  work_.overwriteAll = ReplacesWholeDatamap(typeLine);
  program_.transfer.job.out.rmaSettingsUploaded = work_.rmaPackage;
  // When the package replaces the whole datamap, every non-preserved section is dropped from every
  // chip image up front. Later FindSection calls then find only preserved sections, so those
  // records are treated as new.
  if (work_.overwriteAll) {
    for (ChipImage& chip : link_.chips)
      chip.sections.removeIf([](const SectionRecord& s) { return !IsPreservedType(s.sectionType); });
  }
  // Saved after the header and before any record can change them.
  savedVersion_ = link_.learned.instrumentVersion;
  savedEdc_ = link_.learned.edcVersion;
  return std::nullopt;
}

// The record's chip and type index the chip images and the pass's tables.
PlanResult PackagePass::CheckIndexes(const PackageRecord& f) const {
  // Section ID must be 0 through kMaxValidSectionType. The chip number in the package counts from
  // 1, up to kMaxChips. Both are checked before either one indexes an array.
  if (f.sectionId < 0 || f.sectionId > kMaxValidSectionType)
    return PlanStop{QStringLiteral("Section ID ") + QString::number(f.sectionId) +
                    QStringLiteral(" is not a valid section type (0-150). The update file cannot be loaded.")};
  if (f.whichChip < 1 || f.whichChip > kMaxChips)
    return PlanStop{QStringLiteral("Section ") + QString::number(f.sectionId) + QStringLiteral(" is meant for chip #") +
                    QString::number(f.whichChip) +
                    QStringLiteral(", but instruments have chips 1 to 7 only. The update file cannot be loaded.")};
  return std::nullopt;
}

PlanResult PackagePass::CheckPlace(const PlannedRecord& r) const {
  const PackageRecord& f = r.fields;
  const ChipImage& chip = link_.chips[r.chip];
  // end is one past the last block. Example: start 10 with 6 blocks gives end 16, which fits a
  // chip of 16 blocks; 7 blocks gives 17 and stops the pass.
  const int end = f.startingBlock + f.numberOfBlocks;
  // A chip that is not present has no block count to check against, so the record passes.
  if (!chip.present || end <= chip.blockCount) return std::nullopt;
  return PlanStop{QStringLiteral("Section ") + QString::number(f.sectionId) + QStringLiteral(" (") +
                  program_.sectionTypes.Name(f.sectionId) + QStringLiteral(") would write to block #") +
                  QString::number(end) + QStringLiteral(" but chip is specified to have only ") +
                  QString::number(chip.blockCount) + QStringLiteral(" blocks.")};
}

PlanResult PackagePass::Record(PlannedRecord& r) {
  PackageRecord& f = r.fields;
  if (auto stop = CheckIndexes(f)) return stop;
  // From here on, r.chip is the 0-based index into link_.chips.
  r.chip = f.whichChip - 1;
  work_.lastWhichChip = f.whichChip;
  const ChipImage& chip = link_.chips[r.chip];
  const int onChip = FindSection(chip, f.sectionId);
  if (onChip >= 0) {
    r.foundChip = r.chip;
    r.foundIndex = onChip;
    r.existingVersion = chip.sections[onChip].version;
  }
  // The flag is compared case-insensitively. "TRUE" always overwrites. "ON_VS_CHANGE" overwrites a
  // missing section or an older one: existing 3 with package 4 overwrites, 4 with 4 does not. Any
  // other text leaves overwrite false.
  const QString flag = f.overwriteExisting.toUpper();
  r.overwrite = flag == QLatin1String("TRUE") ||
                (flag == QLatin1String("ON_VS_CHANGE") && (onChip < 0 || r.existingVersion < f.versionNumber));

  // Only settings backups ask about user calibrations. Any answer but Yes cancels the whole
  // upload.
  if (work_.settingsPackage && f.sectionId == kUserCalibrationsType &&
      Ask(QStringLiteral("WARNING: This settings file contains user calibrations performed on a different ") + kCrLf +
              QStringLiteral("instrument. They may not be valid for this instrument, and they could cause ") + kCrLf +
              QStringLiteral("degraded performance. Are you SURE you want to overwrite the user calibrations ") +
              kCrLf +
              QStringLiteral("on this instrument? (Choose \"No\" to cancel this upload, or \"Yes\" to continue.)") +
              kCrLf + kCrLf +
              QStringLiteral("See the help file for more information about the implications of propagating ") +
              kCrLf + QStringLiteral("user calibrations between instruments."),
          Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Overwrite User Calibrations?")) != MbAnswer::Yes)
    return Canceled();
  // Records with blocks are checked against the chip's size first. Blockless "N" records run the
  // value rules only when they are new or replace an existing entry.
  if (f.marker != 'N') {
    if (auto stop = CheckPlace(r)) return stop;
  } else if (onChip < 0 || r.overwrite) {
    if (auto stop = ValueRecord(r)) return stop;
  }
  if (f.sectionId == kChecklistSectionType && !work_.overwriteAll) ChecklistRule(r);
  // Lockdown is forced to overwrite after the value and checklist rules. ExistingSectionRules
  // below can still clear this flag.
  if (f.sectionId == kLockdownSectionType) r.overwrite = true;
  if (onChip >= 0) {
    if (auto stop = ExistingSectionRules(r)) return stop;
  }
  Locate(r);
  // WriteDecision runs for "N" records and for records that carry blocks. Other records keep write
  // false.
  if (f.marker == 'N' || f.numberOfBlocks > 0) {
    if (auto stop = WriteDecision(r)) return stop;
  }
  // A settings package's section keeps the instrument's place; one that is
  // not placed (a section the power user skipped) keeps its own and is not
  // checked against the package's size.
  if (r.Placed(program_)) {
    if (auto stop = CheckPlace(r)) return stop;
  }
  if (auto stop = data_.Place(r)) return stop;
  UpdateRecord(r);
  const bool placed = r.Placed(program_);
  // The outcome names the record's chip when the section was placed or never existed. Otherwise it
  // names the chip where the existing section was found.
  work_.outcomes.push_back({placed || !r.Found() ? r.chip : r.foundChip, f.sectionId, placed, r.skipped});
  // Conversion needs the new checklist data in place, so it runs only after placement and the
  // datamap update.
  if (r.convertChecklists && r.Placed(program_)) return ConvertChecklists(r);
  return std::nullopt;
}

// An entry without blocks that is new or replaced changes what the program
// knows about the instrument.
PlanResult PackagePass::ValueRecord(PlannedRecord& r) {
  PlanResult stop = ValueRules(r);
  // Values are kept only for records a rule actually judged and accepted.
  if (!stop && r.ruled) work_.ruledIdentity[r.fields.sectionId] = r.fields.values;
  return stop;
}

PlanResult PackagePass::ValueRules(PlannedRecord& r) {
  const auto& [a, b, c, d] = r.fields.values;
  LearnedValues& learned = link_.learned;
  switch (r.fields.sectionId) {
    case kAirspeedConfig1Type:
    case kAirspeedConfig2Type:
    // Instrument constants are learned from these records. They are not marked ruled, so they are
    // not stored as identity values.
    case kInclinationType: LearnInstrumentConstants(program_, r.fields.sectionId, r.fields.values); return std::nullopt;
    case kEdcVersionType: {
      const int edc = EdcChip(productType_);
      // With no EDC chip for this product, or none present, the EDC version record is ignored and
      // left unruled.
      if (edc < 0 || !link_.chips[edc].present) return std::nullopt;
      r.ruled = true;
      return EdcVersionRecord(VersionFromValues(a, b, c, d));
    }
    case kIdentityRecordType: r.ruled = true; return SerialNumberRecord(a, b);
    case kEdcIdentityType:
      // The first value packs product type and the serial's high part. Example: a = 35, b = 100
      // gives product type 2 and serial 3 * 65536 + 100 = 196708.
      learned.edcSerial = (a % 16) * 65536 + b;
      learned.edcProductType = a / 16;
      return std::nullopt;
    case kVersionRecordType: r.ruled = true; return VersionRules(r);
    default: return std::nullopt;
  }
}

PlanResult PackagePass::EdcVersionRecord(const FirmwareVersion& edc) {
  link_.learned.edcVersion = edc;
  // A saved EDC version that is all zero in major, minor and build counts as unknown, and any
  // package version is accepted.
  const bool savedKnown = savedEdc_.major >= 1 || savedEdc_.minor >= 1 || savedEdc_.build >= 1;
  // An equal or newer EDC version passes without a question; the revision is ignored here.
  if (!savedKnown || CompareVersions(edc, savedEdc_, false) >= 0) return std::nullopt;
  const QString title = QStringLiteral("Overwrite new firmware with old?");
  const QString text = QStringLiteral("Are you sure you want to overwrite newer EDC firmware (version ") +
                       FormatVersion(savedEdc_) + QStringLiteral(") with older EDC firmware (version ") +
                       FormatVersion(edc) + QStringLiteral(")?");
  // Automatic upgrades log the question as answered Yes and go on without asking.
  if (program_.transfer.job.in.autoUpgrade) {
    program_.Log(QStringLiteral("AutoUpgrade: \"") + text + QStringLiteral("\", Caption: \"") + title +
                 QStringLiteral("\" answered Yes"));
    return std::nullopt;
  }
  if (Ask(text, Mb::YesNo | Mb::DefaultButton2, title) == MbAnswer::Yes) return std::nullopt;
  // On refusal, the learned EDC version goes back to the instrument's own before the cancel.
  link_.learned.edcVersion = savedEdc_;
  return Canceled();
}

PlanResult PackagePass::SerialNumberRecord(int a, int b) {
  LearnedValues& learned = link_.learned;
  // Same packing as the EDC identity record. The product type is learned before the serial is
  // checked.
  learned.instrumentProductType = a / 16;
  const int serial = (a % 16) * 65536 + b;
  // Changing the serial needs power-user mode. Even then, the question is asked only when both the
  // old and the new serial are non-zero; otherwise the change goes through silently.
  if (serial != learned.instrumentSerial) {
    if (!program_.settings.powerUserMode)
      return PlanStop{QStringLiteral("Uploading this file would change the serial number of this instrument!")};
    const QString name = DeviceName();
    if (learned.instrumentSerial != 0 && serial != 0 &&
        Ask(QStringLiteral("Warning: This upload will change the serial number of your ") + name + QStringLiteral("!") +
                kCrLf + QStringLiteral("Are you SURE you want to change the serial number?") + kCrLf + kCrLf +
                QStringLiteral("(S/N would change from ") + QString::number(learned.instrumentSerial) +
                QStringLiteral(" to ") + QString::number(serial) + QStringLiteral(")"),
            Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Change ") + name + QStringLiteral(" Serial Number?")) != MbAnswer::Yes)
      return Canceled();
  }
  learned.instrumentSerial = serial;
  return std::nullopt;
}

PlanResult PackagePass::VersionRules(PlannedRecord& r) {
  auto& v = r.fields.values;
  const FirmwareVersion package = VersionFromValues(v[0], v[1], v[2], v[3]);
  const FirmwareVersion& saved = savedVersion_;
  // The package version becomes the learned version at once. Run restores savedVersion_ if the
  // pass later stops.
  link_.learned.instrumentVersion = package;
  const QString packageText = FormatVersion(package);
  const QString savedText = FormatVersion(saved);
  const TransferJobInputs& in = program_.transfer.job.in;

  if (work_.rmaPackage) {
    // An RMA backup taken from newer firmware than the instrument's is refused. Only major, minor,
    // kind and build are compared.
    if (CompareVersions(saved, package, false) < 0) {
      Ask(QStringLiteral("Error: Cannot load settings file from firmware version ") + packageText +
              QStringLiteral(" onto instrument with older firmware version ") + savedText + kCrLf + kCrLf +
              QStringLiteral("Please upgrade to firmware version ") + packageText + QStringLiteral(" and try again."),
          Mb::IconError, QStringLiteral("Please upgrade firmware first"));
      return Canceled();
    }
    // An RMA settings upload never changes the version record.
    link_.learned.instrumentVersion = saved;
    // The record's values are rewritten to carry the instrument's own version. Example: release
    // kind 2, build 7 packs as (6 % 4) * 64 + 7 = 135.
    v = {saved.major, saved.minor, (saved.releaseKind + 4) % 4 * 64 + saved.build, saved.revision};
    return std::nullopt;
  }
  const QString name = DeviceName();
  if (in.upgradeForRmaBackup) {
    // When upgrading for an RMA backup, a package that is not newer stops the pass as not
    // necessary and sets the job's flag.
    if (CompareVersions(package, saved, false) <= 0) {
      program_.transfer.job.out.uploadNotNecessary = true;
      return PlanStop{QStringLiteral("Upload Not Necessary"), AbortKind::NotNecessary};
    }
  } else if (CompareVersions(package, saved, false) >= 0) {
    // The same firmware again is asked about, unless the magnetometer does
    // not run the instrument's firmware yet. Its version is the one the
    // instrument reported, whether or not the package's magnetometer record
    // came before this one.
    const int edc = EdcChip(productType_);
    // True when there is no EDC chip, it is absent, or its saved version equals the instrument's,
    // revision included.
    const bool edcOnThisFirmware =
        edc < 0 || !link_.chips[edc].present || CompareVersions(savedEdc_, saved, true) == 0;
    // Only an exact match with the revision asks about reloading. Settings packages never ask. A
    // refusal during an automatic upgrade gives its own cancel text.
    if (CompareVersions(package, saved, true) == 0 && edcOnThisFirmware && !work_.settingsPackage) {
      const QString serial = QString::number(link_.qbxDevices[link_.targetQbxIndex].serialNumber);
      if (Ask(QStringLiteral("It appears that you have already loaded ") + packageText +
                  QStringLiteral(" firmware onto your ") + name + QStringLiteral(" (serial number ") + serial +
                  QStringLiteral("). ") + kCrLf + kCrLf + QStringLiteral("Do you want to upload ") + packageText +
                  QStringLiteral(" firmware to this ") + name + QStringLiteral(" again?"),
              Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Re-upload ") + packageText + QStringLiteral(" firmware?")) != MbAnswer::Yes)
        return in.autoUpgrade ? PlanStop{QStringLiteral("Upload Canceled - instrument already has this firmware"),
                                         AbortKind::Canceled}
                              : Canceled();
    }
  } else {
    // A downgrade is offered on the whole-datamap replacement path, except for EFIS products with
    // package major below 3. Power users are always offered it. Everyone else gets an error and a
    // cancel.
    const bool mayDowngrade =
        ((!IsEfis(productType_) || package.major >= 3) && work_.overwriteAll) ||
        program_.settings.powerUserMode;
    const QString versions = QStringLiteral(" firmware (version ") + savedText + QStringLiteral(") with older ") +
                             name + QStringLiteral(" firmware (version ") + packageText;
    if (mayDowngrade) {
      if (Ask(QStringLiteral("Are you sure you want to overwrite newer ") + name + versions + QStringLiteral(")?"),
              Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Overwrite new firmware with old?")) != MbAnswer::Yes)
        return Canceled();
    } else {
      Ask(QStringLiteral("Error: Cannot overwrite newer ") + name + versions + QStringLiteral(")"), Mb::IconError,
          QStringLiteral("Cannot overwrite new firmware with old"));
      return Canceled();
    }
  }
  // Crossing from an older known version to kPsoc2TableChange or later on this product converts
  // the calibration table. This does not happen on the whole-datamap replacement path.
  if (productType_ == kEfisR4ProductType && saved.major > 0 && CompareVersions(saved, kPsoc2TableChange, false) < 0 &&
      CompareVersions(package, kPsoc2TableChange, false) >= 0 && !work_.overwriteAll)
    return ConvertPsoc2CalibrationTable(program_);
  return std::nullopt;
}

// A package whose checklists are in the other format than the instrument's
// area overwrites it, and the area is converted once the data is in place.
// Without exactly one area the user is told, and the record is left to the
// other rules: there is no format to convert to.
void PackagePass::ChecklistRule(PlannedRecord& r) {
  ChecklistArea area;
  // When FindChecklistArea fails, the record is left to the other rules unchanged.
  if (!FindChecklistArea(program_, link_.chips, area)) return;
  const int version = r.fields.versionNumber;
  // Only two mismatches trigger conversion. A version 0 settings-like package onto a version 1
  // area sets five-list true. A version 1 firmware package onto a version 0 area sets it false.
  // Every other pairing returns untouched.
  if (version == 0 && SettingsLike() && area.version == 1) {
    r.checklistsFiveList = true;
  } else if (version == 1 && !SettingsLike() && area.version == 0) {
    r.checklistsFiveList = false;
  } else {
    return;
  }
  r.overwrite = true;
  r.convertChecklists = true;
  r.instrumentChecklists = area;
}

PlanResult PackagePass::SettingsMismatch(PlannedRecord& r, const QString& why) {
  const PackageRecord& f = r.fields;
  // Only power users are asked, and only their Yes skips the section. Everyone else, and any other
  // answer, stops the settings upload.
  const bool skip =
      program_.settings.powerUserMode &&
      Ask(QStringLiteral("Error: Settings file section ") + program_.sectionTypes.Name(f.sectionId) +
              QStringLiteral(" (ID=") + QString::number(f.sectionId) +
              QStringLiteral(") is not compatible with instrument firmware. ") + kCrLf + why +
              QStringLiteral(" Continue upload?") + kCrLf + kCrLf +
              QStringLiteral(" Yes = Skip this section and continue settings upload") + kCrLf +
              QStringLiteral(" No = Abort settings upload"),
          Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Continue with Error?")) == MbAnswer::Yes;
  if (!skip) return PlanStop{QStringLiteral("Settings file is not compatible with this device's firmware version.")};
  // A skipped section is neither overwritten nor moved; Locate reads skipped.
  r.overwrite = false;
  r.skipped = true;
  return std::nullopt;
}

PlanResult PackagePass::ExistingSectionRules(PlannedRecord& r) {
  PackageRecord& f = r.fields;
  // A copy is taken, so the entry stays readable while the record's fields change.
  const SectionRecord existing = link_.chips[r.chip].sections[r.foundIndex];
  const int type = f.sectionId;
  const bool calibration = IsCalibrationType(type, productType_);
  // Preserved sections are replaced only by a higher version. The exception is
  // kPreservedVersionedType, where any package version below 100 replaces an entry numbered 100 or
  // above: existing 105 with package 3 overwrites.
  if (IsPreservedType(type))
    r.overwrite = f.versionNumber > existing.version ||
                  (type == kPreservedVersionedType && existing.version >= 100 && f.versionNumber < 100);
  // Outside settings packages, a calibration of the same version, 1 or higher, is kept as it is.
  if (calibration && !SettingsLike() && f.versionNumber >= 1 && f.versionNumber == existing.version)
    r.overwrite = false;
  if (!SettingsLike() || f.marker == 'N') return std::nullopt;
  // Settings records with blocks land where the instrument already holds the section. If the
  // instrument's room is smaller than the package needs, the record is a mismatch.
  f.startingBlock = existing.startBlock;
  if (existing.blockTotal < f.numberOfBlocks) {
    if (auto stop = SettingsMismatch(r, QStringLiteral("(Section's size in flash got smaller.)"))) return stop;
  }
  // User calibrations of versions 0 and 1 count as alike in either direction.
  const bool userCalibrationsAlike =
      type == kUserCalibrationsType && IsOneOf(existing.version, {0, 1}) && IsOneOf(f.versionNumber, {0, 1});
  // Other settings sections must match the instrument's version. Calibrations and checklists are
  // exempt.
  if (!calibration && type != kChecklistSectionType && existing.version != f.versionNumber && !userCalibrationsAlike)
    return SettingsMismatch(r, QStringLiteral("(Section's version changed.)"));
  return std::nullopt;
}

// Finds the section on another chip when the record's chip has none, and
// where the data comes from.
void PackagePass::Locate(PlannedRecord& r) {
  const PackageRecord& f = r.fields;
  // The search runs only when the record's own chip lacks the section, and stops at the
  // lowest-numbered chip that has it. The own chip is skipped by forcing -1.
  for (int c = 0; c < kMaxChips && !r.Found(); ++c) {
    const int index = c == r.chip ? -1 : FindSection(link_.chips[c], f.sectionId);
    if (index < 0) continue;
    r.foundChip = c;
    r.foundIndex = index;
    r.existingVersion = link_.chips[c].sections[index].version;
  }
  const SectionRecord* found = r.Found() ? &link_.chips[r.foundChip].sections[r.foundIndex] : nullptr;
  // Without an existing section, the old place is the package's own start and size.
  r.oldStart = found ? found->startBlock : f.startingBlock;
  r.oldCount = found ? found->blockTotal : f.numberOfBlocks;
  // A skipped section is not moved either: it stays where and as large as it is.
  if (f.marker == 'W' && !r.overwrite && !r.skipped && found &&
      (found->startBlock != f.startingBlock || found->blockTotal != f.numberOfBlocks))
    r.needsMove = program_.sectionTypes.IsMovable(f.sectionId);
}

PlanResult PackagePass::WriteDecision(PlannedRecord& r) {
  const PackageRecord& f = r.fields;
  // Every record that reaches here is written unless a rule below clears write.
  r.write = true;
  // An entry without blocks carries no version to compare (its first value
  // sits in the version field).
  if (program_.settings.promptHigherDatamap && f.marker != 'N' && r.Found() &&
      r.existingVersion > f.versionNumber && r.overwrite &&
      Ask(QStringLiteral("Your version of \"") + f.sectionName +
              QStringLiteral("\" is newer than the version you are trying to upload. ") + kCrLf +
              QStringLiteral("Overwrite anyway?"),
          Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Overwrite?")) != MbAnswer::Yes) {
    // Declining the overwrite leads to a second question. Yes aborts the pass; No only skips
    // writing this record.
    if (Ask(QStringLiteral("Do you wish to abort this upload?"), Mb::YesNo | Mb::YesEnds,
            QStringLiteral("Abort upload?")) == MbAnswer::Yes)
      return PlanStop{QStringLiteral("Upload has been aborted")};
    r.write = false;
  }
  // For a replaced record with a companion target, the record is written only when that target is
  // missing, older or modified on the same chip. Writing it marks the record's type as loaded for
  // later records.
  const int preserved = CompanionTarget(f.sectionId);
  if (preserved >= 0 && r.overwrite) {
    const ChipImage& chip = link_.chips[r.chip];
    const int index = FindSection(chip, preserved);
    r.moveFlag = index < 0 || chip.sections[index].version < f.versionNumber || chip.sections[index].modified;
    if (r.moveFlag) {
      loadedCompanions_[f.sectionId] = true;
    } else {
      r.write = false;
    }
  }
  const int companion = f.loadWithSectionId;
  // A record loads with its companion only when that companion was loaded by an earlier record and
  // this record changes something: it overwrites, is new, or moves. Package order therefore
  // matters.
  r.loadWith = CompanionTarget(companion) >= 0 && loadedCompanions_[companion] &&
               (r.overwrite || !r.Found() || r.needsMove);
  // A replaced load-with section is written only together with its companion.
  if (IsLoadWithType(f.sectionId) && r.overwrite && !r.loadWith) r.write = false;
  return std::nullopt;
}

// The datamap entry of a placed record, one per type and chip: the record's
// chip's own entry is updated in place, an entry on another chip moves here.
// An empty "W" record that replaces or adds a section leaves an empty entry.
void PackagePass::UpdateRecord(const PlannedRecord& r) {
  const PackageRecord& f = r.fields;
  // An empty "W" record on a present chip that replaces or adds a section still gets an entry,
  // even though it is not placed.
  const bool emptied = f.marker == 'W' && f.numberOfBlocks == 0 && link_.chips[r.chip].present &&
                       (r.overwrite || !r.Found());
  if (!r.Placed(program_) && !emptied) return;
  const SectionRecord* found = r.Found() ? &link_.chips[r.foundChip].sections[r.foundIndex] : nullptr;
  int version = f.versionNumber;
  int blocks = f.numberOfBlocks;
  // Calibration versions are stored as absolute values. RMA packages keep the instrument's higher
  // version below kCalibrationLayoutBit, and the larger block total.
  if (IsCalibrationType(f.sectionId, productType_)) {
    version = std::abs(version);
    if (work_.rmaPackage && found) {
      if (found->version < kCalibrationLayoutBit && found->version > version) version = found->version;
      blocks = std::max(blocks, found->blockTotal);
    }
  } else if (SettingsLike() && f.marker != 'N' && found) {
    version = std::max(version, found->version);
    blocks = std::max(blocks, found->blockTotal);
  }
  ChipImage& chip = link_.chips[r.chip];
  // Removing the entry from the other chip does not shift indexes on this chip, so the FindSection
  // below is unaffected.
  if (found && r.foundChip != r.chip) link_.chips[r.foundChip].sections.removeAt(r.foundIndex);
  int index = FindSection(chip, f.sectionId);
  if (index < 0) {
    chip.sections.append(SectionRecord{});
    index = int(chip.sections.size()) - 1;
  }
  SectionRecord& s = chip.sections[index];
  s.sectionType = f.sectionId;
  s.name = f.sectionName;
  // An "N" record's four values are taken as version, start block, block total and CRC.
  if (f.marker == 'N') {
    s.version = f.values[0];
    s.startBlock = f.values[1];
    s.blockTotal = f.values[2];
    s.sectionCrc = f.values[3];
  } else {
    s.version = version;
    s.startBlock = f.startingBlock;
    s.blockTotal = blocks;
  }
  // The modified mark is read by later records' companion checks in WriteDecision.
  s.modified = true;
}

PlanResult PackagePass::ConvertChecklists(const PlannedRecord& r) {
  ChecklistConversion* conversion = program_.transfer.checklistConversion;
  // With no converter available, the pass stops rather than leave the checklists in a format the
  // instrument does not use.
  if (!conversion)
    return PlanStop{QStringLiteral("The checklists in this update file are stored in another format than the "
                                   "instrument's, and this program cannot convert them yet.")};
  if (!conversion->ConvertChecklistArea(program_, r.instrumentChecklists, r.fields.numberOfBlocks, r.checklistsFiveList))
    return PlanStop{QStringLiteral("The checklists in this update file could not be converted to the instrument's "
                                   "checklist format.")};
  return std::nullopt;
}

}  // namespace

bool PlanUpload(Program& program, UploadWork& work) {
  ShowStatus(program, QStringLiteral("Preparing update . . . "), false);
  const QString& name = program.transfer.job.in.newUploadFileName;
  QFile file(name);
  QByteArray content;
  const bool opened = file.open(QIODevice::ReadOnly);
  if (opened) {
    // Size is checked before the read, so a refused file is never loaded into memory.
    if (auto tooLarge = PackageSizeRefusal(file.size())) {
      StopTransferJob(program, *tooLarge);
      return false;
    }
    content = file.readAll();
  }
  // A file that failed to open, or a read error, stops the job with the file's error text.
  if (!opened || file.error() != QFileDevice::NoError) {
    StopTransferJob(program, QStringLiteral("Error opening update file \"") + name + QStringLiteral("\": ") +
                                 file.errorString());
    return false;
  }
  file.close();
  // The file was verified before the backup and the questions, maybe minutes
  // ago; replaced since (a sync client, a shared folder), it is not what was
  // checked.
  const QByteArray& verified = program.transfer.job.in.packageSha256;
  // The check runs only when a hash was recorded at verification.
  if (!verified.isEmpty() && QCryptographicHash::hash(content, QCryptographicHash::Sha256) != verified) {
    program.Log(QStringLiteral("Update file changed after verification: ") + name);
    StopTransferJob(program, QStringLiteral("The update file \"") + name +
                                 QStringLiteral("\" has changed since it was verified. Nothing was written.") +
                                 kNewLine + QStringLiteral("Start the upload again to verify and load the file as it is now."));
    return false;
  }
  // The package is recorded in the trail before the package checks run, so refused packages are
  // recorded too.
  program.trail.Package(name, content);
  if (auto refusal = CheckPackageBeforeUpload(program, name, content)) {
    StopTransferJob(program, refusal->text, refusal->kind);
    return false;
  }
  PackageReader reader(content);
  const PlanResult stop = PackagePass(program, work, reader).Run();
  if (!stop) return true;
  // A stop the pass has already reported only marks that nothing was written. Other stops end the
  // job with their text and kind.
  if (stop->reported) {
    program.transfer.job.out.stoppedBeforeWriting = true;
  } else {
    StopTransferJob(program, stop->text, stop->kind);
  }
  return false;
}

}  // namespace orvane
