/*
 * Checks a package file's bytes before anything of it is uploaded. VerifyPackage opens the file,
 * refuses it on size or a mismatched checksum file, then hands the content to
 * VerifyPackageContent. That function runs a Verifier, which reads header, records and ending in
 * that order through one PackageReader and stops at the first text the user must see. The
 * connected instrument's lockdown record is read lazily and cached for the whole run.
 * CheckPackageBeforeUpload separately repeats the checksum check and weighs a full restore's
 * shortfall against the connected chips, letting only a power user go on.
 */
#include "transfer/VerifyPackage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <set>

#include "device/SectionTypes.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"
#include "transfer/PackageSize.h"
#include "transfer/SectionData.h"

namespace orvane {

namespace {

// Every message built here breaks its lines with CR LF.
const QString kCrLf = QStringLiteral("\r\n");

// Runs the checks; every failure returns the text the user is shown.
class Verifier {
 public:
  Verifier(Program& program, const VerifyPackageRequest& request, const QByteArray& content)
      : program_(program), request_(request), in_(content) {}

  // Header, Records and Ending must run in this order, because each reads from in_ where the one
  // before stopped.
  std::optional<QString> Run(PackageCheck& check);

 private:
  std::optional<QString> Header(PackageCheck& check);
  std::optional<QString> Records(PackageCheck& check);
  std::optional<QString> RecordKind(const PackageRecord& record) const;
  std::optional<QString> CheckLockdownRecord(PackageCheck& check, const QByteArray& recordHex, int sectionVersion);
  std::optional<QString> Ending(const PackageCheck& check);

  // The instrument's record, read once.
  bool InstrumentRecord(const InstrumentLockdown*& lockdown);
  QString ContactTail();

  Program& program_;
  const VerifyPackageRequest& request_;
  PackageReader in_;
  // Set by any record of the lockdown section type, whether or not its contents were checked;
  // Ending uses it to demand such a record when a locked instrument is connected.
  bool lockdownMet_ = false;
  // Filled only by a successful read, so a failed read is tried again at the next need;
  // ContactTail finds no contact text while it is empty.
  std::optional<InstrumentLockdown> instrument_;
};

// Fails without a lockdown source or when the read fails; on success lockdown points into
// instrument_ and is valid only as long as this Verifier.
bool Verifier::InstrumentRecord(const InstrumentLockdown*& lockdown) {
  if (!instrument_) {
    InstrumentLockdown read;
    if (!request_.lockdown || !request_.lockdown->ReadLockdownSection(read)) return false;
    instrument_ = read;
  }
  lockdown = &*instrument_;
  return true;
}

QString Verifier::ContactTail() {
  // Only a record already read that carries contact text adds it; otherwise the tail ends with the
  // heading and an empty line.
  const QByteArray contact = instrument_ ? instrument_->fields.contactText.value_or(QByteArray()) : QByteArray();
  return kCrLf + kCrLf + QStringLiteral("To get the latest firmware and manufacturer-approved settings for your instrument:") +
         kCrLf + QString::fromLatin1(contact);
}

std::optional<QString> Verifier::Header(PackageCheck& check) {
  int fileVersion = 0;
  if (auto e = in_.ReadFileVersion(fileVersion)) return e;
  // A file version at or above kFirstUnknownPackageVersion is refused before anything else of the
  // file is read.
  if (fileVersion >= kFirstUnknownPackageVersion)
    return QStringLiteral("The file you have chosen uses a new file format. Please reinstall this program ") + kCrLf +
           QStringLiteral("with the latest version found on the Orvane Avionics web page.") + kCrLf + QLatin1Char('(') +
           program_.site.makerWebSite + QStringLiteral("/downloads/)");

  if (auto e = in_.ReadProductId(check.productId)) return e;
  if (!CanLoadThrough(check.productId, request_.expectedProductType)) {
    const QString mismatch = QStringLiteral("The file you have chosen is intended for the ") +
                             ProductName(check.productId) + QStringLiteral(", but you chose the ") +
                             ProductName(request_.expectedProductType);
    // The && chain asks nothing of a user who is not a power user, and asks the second question
    // only after a Yes to the first; both default to No.
    const bool accepted =
        program_.settings.powerUserMode &&
        SafeMsgBox(program_, mismatch + kCrLf + QStringLiteral("Continue?"), Mb::YesNo | Mb::DefaultButton2,
                   QStringLiteral("Load wrong productID?")) == MbAnswer::Yes &&
        SafeMsgBox(program_, QStringLiteral("Are you SURE you want to load the wrong product ID?"), Mb::YesNo | Mb::DefaultButton2,
                   QStringLiteral("Are you SURE?")) == MbAnswer::Yes;
    if (!accepted) return mismatch;
  }

  if (auto e = in_.ReadTypeLine(check.typeLine)) return e;
  const QString& type = check.typeLine;
  // The OEM settings requirement is enforced only from file version 10; an older file passes with
  // any type line.
  if (request_.requireOemSettings && fileVersion >= 10 && type != kTypeSettingsBackup)
    return QStringLiteral("The file you selected is not an OEM settings backup file");
  check.settingsBackup = type == kTypeSettingsBackup;
  check.overwriteAll = ReplacesWholeDatamap(type);
  return std::nullopt;
}

std::optional<QString> Verifier::Records(PackageCheck& check) {
  PackageRecord record;
  std::optional<QString> error;
  while (in_.ReadRecord(record, error)) {
    if (auto e = RecordKind(record)) return e;
    // Value records carry their values in the record line and have no hex lines to read, so the
    // loop moves straight on.
    if (record.marker == 'N') {
      const auto& v = record.values;
      if (record.sectionId == kVersionRecordType) {
        check.packageVersion = VersionFromValues(v[0], v[1], v[2], v[3]);
        check.versionRecordSeen = true;
      } else if (record.sectionId == kIdentityRecordType) {
        // The serial takes the low four bits of the first value as its high part: v[0] = 0x13,
        // v[1] = 2 gives 3 * 65536 + 2 = 196610.
        check.serialNumber = (v[0] % 16) * 65536 + v[1];
      }
      continue;
    }
    // 'M' records are skipped the same way, with no hex lines read after them.
    if (record.marker == 'M') continue;

    // Only a settings backup under checkLockdown has its lockdown record judged; other records'
    // hex lines are still read below.
    const bool lockdownRecord =
        record.sectionId == kLockdownSectionType && check.settingsBackup && request_.checkLockdown;
    if (record.sectionId == kLockdownSectionType) lockdownMet_ = true;
    QByteArray recordHex;
    // Every block's hex line is read even when unused, so that the reader stands on the next
    // record line afterwards.
    for (int b = 0; b < record.numberOfBlocks; ++b) {
      QByteArray hex;
      if (auto e = in_.ReadHexLine(hex)) return e;
      if (lockdownRecord) recordHex += hex;
    }
    if (lockdownRecord) {
      if (auto e = CheckLockdownRecord(check, recordHex, record.versionNumber)) return e;
    }
  }
  return error;
}

// An entry of values written as blocks (or moved as a section) would put
// block numbers into the values: a version entry would read 0.0.0.x, an
// identity entry another serial number or none. An identity entry on a chip
// the instrument does not have is dropped by the upload, and the instrument
// with it loses what it is.
std::optional<QString> Verifier::RecordKind(const PackageRecord& record) const {
  const QString which =
      QStringLiteral("Section %1 (%2)").arg(record.sectionId).arg(program_.sectionTypes.Name(record.sectionId).trimmed());
  // A section type that holds values must arrive as an 'N' record; any other marker is refused.
  if (record.marker != 'N' && IsNType(record.sectionId))
    return which + QStringLiteral(" holds values, not blocks, but the file gives it as a \"") +
           QLatin1Char(record.marker) + QStringLiteral("\" record. The file is damaged or not made for this program.");
  if (!IsIdentityType(record.sectionId)) return std::nullopt;
  // whichChip counts from 1, so a 0 or anything past kMaxChips is always refused; with the
  // instrument's chips given, a chip it lacks is refused too.
  const int chip = record.whichChip - 1;
  const bool noSuchChip = chip < 0 || chip >= kMaxChips ||
                          (request_.instrumentChips && !(*request_.instrumentChips)[chip].present);
  if (!noSuchChip) return std::nullopt;
  return which + QStringLiteral(" says what the instrument is, but the file puts it on chip #") +
         QString::number(record.whichChip) + QStringLiteral(", which the instrument does not have.") + kCrLf +
         QStringLiteral("Loading it would leave the instrument without it. The file is damaged or not made for this "
                        "instrument.");
}

std::optional<QString> Verifier::CheckLockdownRecord(PackageCheck& check, const QByteArray& recordHex,
                                                     int sectionVersion) {
  const InstrumentLockdown* instrument = nullptr;
  if (!InstrumentRecord(instrument)) return QStringLiteral("Error Attempting to read from Device!");
  const LockdownFields file = ParseLockdownRecord(recordHex);
  const bool fileMaskZero = file.lockMask == LockMask{};
  const QString notForYou = QStringLiteral("This OEM settings file is not intended for your instrument.");

  // A locked instrument refuses a record whose password check differs, except one that carries the
  // site's reserved password check and has an all-clear lock mask.
  if (instrument->fields.Locks() && file.passwordCheck != instrument->fields.passwordCheck &&
      !(file.passwordCheck == program_.site.reservedPasswordCheck && fileMaskZero))
    return notForYou + ContactTail();
  // The serial check must match the one made with no serial or the one made with this instrument's
  // serial as decimal text, for example "196610".
  if (file.serialCheck != SerialCheck(file.passwordCheck, QByteArray()) &&
      file.serialCheck != SerialCheck(file.passwordCheck, QByteArray::number(request_.instrumentSerial)))
    return notForYou + ContactTail();

  // A requested version of -1 compares against the section version of the lockdown section the
  // instrument holds now.
  const int expected =
      request_.expectedLockdownVersion == -1 ? instrument->sectionVersion : request_.expectedLockdownVersion;
  if (sectionVersion != expected) {
    const QString against = request_.expectedLockdownVersion == -1 ? QStringLiteral("what is on your instrument.")
                                                                   : QStringLiteral("the one you are trying to load.");
    return QStringLiteral("This OEM settings file is intended for a different version of firmware than ") + kCrLf +
           against + ContactTail();
  }
  // clearsLockdown is set before the tamper check, but a tampered record still returns an error,
  // so the caller sees check.error.
  check.clearsLockdown = !file.Locks();
  if (!file.recordCheckValid) return QStringLiteral("OEM lockdown section has been tampered with");
  return std::nullopt;
}

std::optional<QString> Verifier::Ending(const PackageCheck& check) {
  // A package without a lockdown record is refused by a locked instrument; a full restore is
  // exempt from this check.
  if (request_.checkLockdown && !check.overwriteAll && !lockdownMet_) {
    const InstrumentLockdown* instrument = nullptr;
    if (!InstrumentRecord(instrument)) return QStringLiteral("Error Attempting to read from Device!");
    if (instrument->fields.Locks())
      return (check.settingsBackup ? QStringLiteral("This OEM settings file is not intended for your instrument.")
                                   : QStringLiteral("This firmware update is not valid for your instrument.")) +
             ContactTail();
  }
  // Without an instrument there is no version to need; the zeros would
  // refuse every settings backup that names its version.
  const FirmwareVersion& ours = request_.instrumentVersion;
  // Applies only online and only to a settings backup that names its version or an instrument
  // above 5.4; only major and minor are compared. An instrument at 5.5 meets a file without a
  // version record as 0.0 and refuses it, while one at 5.4 lets that file pass.
  if (check.settingsBackup && !request_.offline &&
      (check.versionRecordSeen || ours.major > 5 || (ours.major == 5 && ours.minor > 4)) &&
      (check.packageVersion.major != ours.major || check.packageVersion.minor != ours.minor))
    return QStringLiteral("This OEM Settings backup is intended for version ") + FormatVersion(check.packageVersion) +
           QStringLiteral(", but your instrument needs version ") + FormatVersion(ours);
  return std::nullopt;
}

std::optional<QString> Verifier::Run(PackageCheck& check) {
  if (auto e = Header(check)) return e;
  if (auto e = Records(check)) return e;
  return Ending(check);
}

// The checks an offline verification leaves to the upload, for this file.
QStringList ChecksNeedingInstrument(const PackageCheck& check) {
  QStringList skipped;
  // The serial check is listed only when an identity record gave a nonzero serial.
  if (check.serialNumber != 0)
    skipped << QStringLiteral("that the instrument's serial number is ") + QString::number(check.serialNumber);
  if (check.overwriteAll)
    skipped << QStringLiteral("that the full restore leaves none of the instrument's sections out");
  else
    skipped << QStringLiteral("that the instrument's manufacturer lock accepts this file");
  if (check.settingsBackup) skipped << QStringLiteral("that the settings backup is for the instrument's firmware version");
  return skipped;
}

// Types a full restore keeps from the instrument, and the companion and
// load-with types that every upload takes off the datamap when it is done.
bool KeptOrDroppedByEveryUpload(int type) {
  return IsPreservedType(type) || CompanionTarget(type) >= 0 || IsLoadWithType(type);
}

// A full restore without the entries that identify the instrument.
std::optional<QString> ShortfallText(const QStringList& shortfall) {
  // No shortfall means no error text, which callers take as passing.
  if (shortfall.isEmpty()) return std::nullopt;
  QString text = QStringLiteral("This file replaces the instrument's whole datamap, but it lacks:");
  for (const QString& item : shortfall) text += kCrLf + QStringLiteral("- ") + item;
  return text + kCrLf + kCrLf +
         QStringLiteral("It may have been cut short or damaged. Loading it could leave the instrument without its "
                        "identity, firmware or settings.");
}

}  // namespace

bool LinkLockdownSource::ReadLockdownSection(InstrumentLockdown& lockdown) {
  // A block that cannot be read aborts the operation; nothing else does.
  const int aborts = program_.link.abortCount;
  // The qualified name calls the free function that reads the section, not this method.
  const std::optional<LockdownSection> read = orvane::ReadLockdownSection(program_);
  if (program_.link.abortCount != aborts) return false;
  // An instrument with no lockdown section yields all-clear fields and version 0, which counts as
  // a successful read.
  lockdown = read ? InstrumentLockdown{read->fields, read->sectionVersion} : InstrumentLockdown{};
  return true;
}

QStringList FullRestoreShortfall(const Program& program, const QByteArray& content, const ChipImages* instrument) {
  PackageReader in(content);
  int fileVersion = 0;
  int productId = 0;
  QString typeLine;
  // Any header that cannot be read, or a format too new, gives an empty list; Verifier reports
  // those errors itself.
  if (in.ReadFileVersion(fileVersion) || fileVersion >= kFirstUnknownPackageVersion || in.ReadProductId(productId) ||
      in.ReadTypeLine(typeLine))
    return {};
  if (!ReplacesWholeDatamap(typeLine)) return {};
  std::set<std::pair<int, int>> brought;  // chip index, type
  std::set<int> broughtTypes;
  PackageRecord record;
  std::optional<QString> error;
  while (in.ReadRecord(record, error)) {
    brought.insert({record.whichChip - 1, record.sectionId});
    broughtTypes.insert(record.sectionId);
    QByteArray hex;
    // Here only 'W' records are followed by hex lines to skip; a hex line that fails to read ends
    // with an empty list.
    for (int b = 0; record.marker == 'W' && b < record.numberOfBlocks; ++b)
      if (in.ReadHexLine(hex)) return {};
  }
  if (error) return {};

  QStringList missing;
  if (!broughtTypes.count(kVersionRecordType))
    missing << QStringLiteral("the firmware version entry (section type %1)").arg(kVersionRecordType);
  if (!broughtTypes.count(kIdentityRecordType))
    missing << QStringLiteral("the product type and serial number entry (section type %1)").arg(kIdentityRecordType);
  // Without the instrument's chips, as when offline, only the version and identity entries can be
  // named.
  if (!instrument) return missing;
  // Per chip: a section the file brings for another chip leaves this one
  // without it (the restore drops every entry it does not bring).
  std::set<std::pair<int, int>> dropped;
  for (int c = 0; c < kMaxChips; ++c) {
    if (!(*instrument)[c].present) continue;
    // Each present chip's section counts as dropped when the file does not bring its type for that
    // same chip and no upload would keep or remove it anyway.
    for (const SectionRecord& s : (*instrument)[c].sections)
      if (!brought.count({c, s.sectionType}) && !KeptOrDroppedByEveryUpload(s.sectionType))
        dropped.insert({c, s.sectionType});
  }
  for (const auto& [chip, type] : dropped) {
    // A version or identity type the file lacks altogether has already been named once above, so
    // it is not named again per chip.
    if (!broughtTypes.count(type) && (type == kVersionRecordType || type == kIdentityRecordType)) continue;  // named above
    missing << QStringLiteral("section type %1 (%2), which the instrument holds now on chip #%3")
                   .arg(type)
                   .arg(program.sectionTypes.Name(type).trimmed())
                   .arg(chip + 1);
  }
  return missing;
}

std::optional<PackageRefusal> CheckPackageBeforeUpload(Program& program, const QString& fileName,
                                                       const QByteArray& content) {
  // A mismatched checksum file refuses the package before its records are read.
  if (auto changed = CheckChecksumFile(fileName, content)) return PackageRefusal{*changed};
  const std::optional<QString> shortfall =
      ShortfallText(FullRestoreShortfall(program, content, &program.link.chips));
  if (!shortfall) return std::nullopt;
  program.Log(QStringLiteral("Incomplete full restore: ") + fileName + QStringLiteral(": ") + *shortfall);
  if (!program.settings.powerUserMode) return PackageRefusal{*shortfall + kCrLf + QStringLiteral("Nothing has been written.")};
  const int answer = SafeMsgBox(program, *shortfall + kCrLf + kCrLf + QStringLiteral("Are you SURE you want to load it anyway?"),
                                Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Are you SURE?"));
  // Declining is reported as a cancel rather than a failure.
  if (answer != MbAnswer::Yes) return PackageRefusal{QStringLiteral("Upload Canceled"), AbortKind::Canceled};
  program.Log(QStringLiteral("User chose to load the incomplete full restore anyway"));
  return std::nullopt;
}

PackageCheck VerifyPackageContent(Program& program, const VerifyPackageRequest& request, const QByteArray& content) {
  PackageCheck check;
  Verifier verifier(program, request, content);
  std::optional<QString> error = verifier.Run(check);
  // Offline, the full restore's own version and identity entries are checked here, and the skipped
  // checks are listed only when everything else passed.
  if (!error && request.offline) {
    error = ShortfallText(FullRestoreShortfall(program, content, nullptr));
    if (!error) check.skippedChecks = ChecksNeedingInstrument(check);
  }
  if (error) {
    check.error = true;
    check.errorText = *error;
    program.Log(QStringLiteral("VerifyPackage: ") + request.fileName + QStringLiteral(": ") + *error);
  } else {
    program.Log(QStringLiteral("VerifyPackage: ") + request.fileName + QStringLiteral(" OK"));
  }
  return check;
}

PackageCheck VerifyPackage(Program& program, const VerifyPackageRequest& request) {
  QFile file(request.fileName);
  // An empty name or a path that is not a regular file is refused before any attempt to open it.
  if (request.fileName.isEmpty() || !QFileInfo(file).isFile()) {
    PackageCheck check;
    check.error = true;
    check.errorText = QStringLiteral("Couldn't find file!") + kCrLf + QLatin1Char('(') + request.fileName + QLatin1Char(')');
    program.Log(QStringLiteral("VerifyPackage: ") + check.errorText);
    return check;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    PackageCheck check;
    check.error = true;
    check.errorText = QStringLiteral("Couldn't open file!") + kCrLf + QLatin1Char('(') + request.fileName +
                      QStringLiteral(")") + kCrLf + file.errorString();
    program.Log(QStringLiteral("VerifyPackage: ") + check.errorText);
    return check;
  }
  // The size is checked before readAll, so an oversized file is never loaded into memory.
  if (auto tooLarge = PackageSizeRefusal(file.size())) {
    PackageCheck check;
    check.error = true;
    check.errorText = *tooLarge;
    program.Log(QStringLiteral("VerifyPackage: ") + request.fileName + QStringLiteral(": ") + *tooLarge);
    return check;
  }
  const QByteArray content = file.readAll();
  if (auto changed = CheckChecksumFile(request.fileName, content)) {
    PackageCheck check;
    check.error = true;
    check.errorText = *changed;
    program.Log(QStringLiteral("VerifyPackage: ") + request.fileName + QStringLiteral(": ") + *changed);
    return check;
  }
  PackageCheck check = VerifyPackageContent(program, request, content);
  // The hash is taken only on success and over exactly the bytes verified, so that later planning
  // can prove it uses those same bytes.
  if (!check.error) check.sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
  return check;
}

}  // namespace orvane
