#include "transfer/VerifyPackage.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "device/Datamap.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kVersionRecordId = 12;
constexpr int kIdentityRecordId = 17;

// Runs the checks; every failure returns the text the user is shown.
class Verifier {
 public:
  Verifier(Program& program, const VerifyPackageRequest& request, const QByteArray& content)
      : program_(program), request_(request), in_(content) {}

  std::optional<QString> Run(PackageCheck& check);

 private:
  std::optional<QString> Header(PackageCheck& check);
  std::optional<QString> Records(PackageCheck& check);
  std::optional<QString> CheckLockdownRecord(PackageCheck& check, const QByteArray& recordHex, int sectionVersion);
  std::optional<QString> Ending(const PackageCheck& check);

  // The instrument's record, read once.
  bool InstrumentRecord(const InstrumentLockdown*& lockdown);
  QString ContactTail();

  Program& program_;
  const VerifyPackageRequest& request_;
  PackageReader in_;
  bool lockdownMet_ = false;
  std::optional<InstrumentLockdown> instrument_;
};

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
  const QByteArray contact = instrument_ ? instrument_->fields.contactText.value_or(QByteArray()) : QByteArray();
  return kCrLf + kCrLf + QStringLiteral("To get the latest firmware and manufacturer-approved settings for your instrument:") +
         kCrLf + QString::fromLatin1(contact);
}

std::optional<QString> Verifier::Header(PackageCheck& check) {
  int fileVersion = 0;
  if (auto e = in_.ReadFileVersion(fileVersion)) return e;
  if (fileVersion >= kFirstUnknownPackageVersion)
    return QStringLiteral("The file you have chosen uses a new file format. Please reinstall this program ") + kCrLf +
           QStringLiteral("with the latest version found on the Orvane Avionics web page.") + kCrLf + QLatin1Char('(') +
           program_.site.makerWebSite + QStringLiteral("/downloads/)");

  if (auto e = in_.ReadProductId(check.productId)) return e;
  if (!CanLoadThrough(check.productId, request_.expectedProductType)) {
    const QString mismatch = QStringLiteral("The file you have chosen is intended for the ") +
                             ProductName(check.productId) + QStringLiteral(", but you chose the ") +
                             ProductName(request_.expectedProductType);
    const bool accepted =
        program_.settings.powerUserMode &&
        SafeMsgBox(program_, mismatch + kCrLf + QStringLiteral("Continue?"), Mb::YesNo,
                   QStringLiteral("Load wrong productID?")) == MbAnswer::Yes &&
        SafeMsgBox(program_, QStringLiteral("Are you SURE you want to load the wrong product ID?"), Mb::YesNo,
                   QStringLiteral("Are you SURE?")) == MbAnswer::Yes;
    if (!accepted) return mismatch;
  }

  if (auto e = in_.ReadTypeLine(check.typeLine)) return e;
  const QString& type = check.typeLine;
  if (request_.requireOemSettings && fileVersion >= 10 && type != kTypeSettingsBackup)
    return QStringLiteral("The file you selected is not an OEM settings backup file");
  check.settingsBackup = type == kTypeSettingsBackup;
  check.overwriteAll = type == kTypeOverwriteAll || type == QLatin1String("OVERWRITEALL=TRUE");
  return std::nullopt;
}

std::optional<QString> Verifier::Records(PackageCheck& check) {
  PackageRecord record;
  std::optional<QString> error;
  while (in_.ReadRecord(record, error)) {
    if (record.marker == 'N') {
      const auto& v = record.values;
      if (record.sectionId == kVersionRecordId) {
        check.packageVersion = VersionFromValues(v[0], v[1], v[2], v[3]);
        check.versionRecordSeen = true;
      } else if (record.sectionId == kIdentityRecordId) {
        check.serialNumber = (v[0] % 16) * 65536 + v[1];
      }
      continue;
    }
    if (record.marker == 'M') continue;

    const bool lockdownRecord =
        record.sectionId == kLockdownSectionType && check.settingsBackup && request_.checkLockdown;
    if (record.sectionId == kLockdownSectionType) lockdownMet_ = true;
    QByteArray recordHex;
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

std::optional<QString> Verifier::CheckLockdownRecord(PackageCheck& check, const QByteArray& recordHex,
                                                     int sectionVersion) {
  const InstrumentLockdown* instrument = nullptr;
  if (!InstrumentRecord(instrument)) return QStringLiteral("Error Attempting to read from Device!");
  const LockdownFields file = ParseLockdownRecord(recordHex);
  const bool fileMaskZero = file.lockMask == LockMask{};
  const QString notForYou = QStringLiteral("This OEM settings file is not intended for your instrument.");

  if (instrument->fields.Locks() && file.passwordCheck != instrument->fields.passwordCheck &&
      !(file.passwordCheck == program_.site.reservedPasswordCheck && fileMaskZero))
    return notForYou + ContactTail();
  if (file.serialCheck != SerialCheck(file.passwordCheck, QByteArray()) &&
      file.serialCheck != SerialCheck(file.passwordCheck, QByteArray::number(request_.instrumentSerial)))
    return notForYou + ContactTail();

  const int expected =
      request_.expectedLockdownVersion == -1 ? instrument->sectionVersion : request_.expectedLockdownVersion;
  if (sectionVersion != expected) {
    const QString against = request_.expectedLockdownVersion == -1 ? QStringLiteral("what is on your instrument.")
                                                                   : QStringLiteral("the one you are trying to load.");
    return QStringLiteral("This OEM settings file is intended for a different version of firmware than ") + kCrLf +
           against + ContactTail();
  }
  check.clearsLockdown = !file.Locks();
  if (!file.recordCheckValid) return QStringLiteral("OEM lockdown section has been tampered with");
  return std::nullopt;
}

std::optional<QString> Verifier::Ending(const PackageCheck& check) {
  if (request_.checkLockdown && !check.overwriteAll && !lockdownMet_) {
    const InstrumentLockdown* instrument = nullptr;
    if (!InstrumentRecord(instrument)) return QStringLiteral("Error Attempting to read from Device!");
    if (instrument->fields.Locks())
      return (check.settingsBackup ? QStringLiteral("This OEM settings file is not intended for your instrument.")
                                   : QStringLiteral("This firmware update is not valid for your instrument.")) +
             ContactTail();
  }
  const FirmwareVersion& ours = request_.instrumentVersion;
  if (check.settingsBackup &&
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

}  // namespace

bool LinkLockdownSource::ReadLockdownSection(InstrumentLockdown& lockdown) {
  // A block that cannot be read aborts the operation; nothing else does.
  const int aborts = program_.link.abortCount;
  const std::optional<LockdownSection> read = orvane::ReadLockdownSection(program_);
  if (program_.link.abortCount != aborts) return false;
  lockdown = read ? InstrumentLockdown{read->fields, read->sectionVersion} : InstrumentLockdown{};
  return true;
}

PackageCheck VerifyPackageContent(Program& program, const VerifyPackageRequest& request, const QByteArray& content) {
  PackageCheck check;
  Verifier verifier(program, request, content);
  if (auto error = verifier.Run(check)) {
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
  return VerifyPackageContent(program, request, file.readAll());
}

}  // namespace orvane
