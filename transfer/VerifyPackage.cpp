#include "transfer/VerifyPackage.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "link/HexText.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/PackageFile.h"

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kDownloadPage = QStringLiteral("https://www.orvane-avionics.com/downloads/");
constexpr int kVersionRecordId = 12;
constexpr int kIdentityRecordId = 17;
constexpr int kMaxWord = 65535;

// An optionally signed decimal integer that fits 32 bits.
std::optional<int> ParseInteger(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > qint64(1) << 31) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int>(value);
}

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

  // A field that must be present: the EOF text when the file has ended.
  std::optional<QString> Field(const QString& eofText, QString& line);
  std::optional<QString> NumberField(const QString& eofText, const QString& nonNumericText, int& value);
  // The instrument's record, read once.
  bool InstrumentRecord(const InstrumentLockdown*& lockdown);
  QString ContactTail();

  Program& program_;
  const VerifyPackageRequest& request_;
  PackageLineReader in_;
  int fileVersion_ = 0;
  bool lockdownMet_ = false;
  std::optional<InstrumentLockdown> instrument_;
};

std::optional<QString> Verifier::Field(const QString& eofText, QString& line) {
  if (in_.AtEnd()) return eofText;
  line = in_.ReadPackageLine();
  return std::nullopt;
}

std::optional<QString> Verifier::NumberField(const QString& eofText, const QString& nonNumericText, int& value) {
  QString line;
  if (auto error = Field(eofText, line)) return error;
  const auto number = ParseInteger(line);
  if (!number) return nonNumericText;
  value = *number;
  return std::nullopt;
}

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
  const QString first = in_.ReadPackageLine();
  const auto version = first.size() <= 5 ? ParseInteger(first) : std::nullopt;
  if (!version) {
    // A file whose line ends lost their CRs reads as one long first line.
    const qsizetype lineFeed = first.indexOf(QLatin1Char('\n'));
    if (first.size() > 10 && lineFeed >= 0 && lineFeed < 9)
      return QStringLiteral("This file has been converted from Windows format (carriage ") + kCrLf +
             QStringLiteral("return + linefeed termination) to Unix format (linefeed only).") + kCrLf + kCrLf +
             QStringLiteral("Sometimes this happens when an update file is sent via email. ") + kCrLf +
             QStringLiteral("Please convert the file to Windows format or ask the sender to ") + kCrLf +
             QStringLiteral("compress the file and send it again.");
    return QStringLiteral("Invalid File Version");
  }
  fileVersion_ = *version;
  if (fileVersion_ >= kFirstUnknownPackageVersion)
    return QStringLiteral("The file you have chosen uses a new file format. Please reinstall this program ") + kCrLf +
           QStringLiteral("with the latest version found on the Orvane Avionics web page.") + kCrLf + QLatin1Char('(') +
           kDownloadPage + QLatin1Char(')');

  check.productId = kEfisR4ProductType;  // files before version 8 name no product
  if (fileVersion_ >= 8) {
    const auto product = ParseInteger(in_.ReadPackageLine());
    if (!product) return QStringLiteral("No product ID");
    check.productId = *product;
  }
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

  if (fileVersion_ < 4) return std::nullopt;
  const QString type = in_.ReadPackageLine();
  check.typeLine = type;
  if (fileVersion_ < 10) {
    if (type != QLatin1String("OVERWRITEALL=FALSE") && type != QLatin1String("OVERWRITEALL=TRUE"))
      return QStringLiteral("OVERWRITEALL flag expected");
    check.overwriteAll = type == QLatin1String("OVERWRITEALL=TRUE");
    return std::nullopt;
  }
  if (type != kTypeUpgrade && type != kTypeOverwriteAll && type != kTypeSettingsBackup &&
      type != kTypeRmaSettingsBackup)
    return QStringLiteral("Package TYPE flag missing");
  if (request_.requireOemSettings && type != kTypeSettingsBackup)
    return QStringLiteral("The file you selected is not an OEM settings backup file");
  check.settingsBackup = type == kTypeSettingsBackup;
  check.overwriteAll = type == kTypeOverwriteAll;
  return std::nullopt;
}

std::optional<QString> Verifier::Records(PackageCheck& check) {
  while (!in_.AtEnd()) {
    const QString marker = in_.ReadPackageLine();
    if (in_.AtEnd()) break;  // a lone last line is no record
    if (marker != QLatin1String("W") && marker != QLatin1String("M") && marker != QLatin1String("N"))
      return QStringLiteral("Sections must begin with \"M\" or \"W\" or \"N\"");
    const char kind = marker[0].toLatin1();

    int sectionId = 0;
    if (auto e = NumberField(QStringLiteral("Unexpected EOF (after SectionID)"),
                             QStringLiteral("Non-numeric section ID"), sectionId))
      return e;
    if (fileVersion_ >= 13) {
      int loadWith = 0;
      if (auto e = NumberField(QStringLiteral("Unexpected EOF (after LoadWithSectionID)"),
                               QStringLiteral("Non-numeric LoadWithSectionID"), loadWith))
        return e;
    }
    QString line;
    if (auto e = Field(QStringLiteral("Unexpected EOF (after SectionName)"), line)) return e;
    if (kind != 'M' && fileVersion_ >= 6) {
      if (auto e = Field(QStringLiteral("Unexpected EOF (after VersionNumber)"), line)) return e;
      if (line != QLatin1String("FALSE") && line != QLatin1String("TRUE") && line != QLatin1String("ON_VS_CHANGE"))
        return QStringLiteral("Invalid OverwriteExisting Flag: ") + line;
    }
    int versionNumber = 0;
    if (kind != 'N') {
      if (auto e = NumberField(QStringLiteral("Unexpected EOF (after VersionNumber)"),
                               QStringLiteral("Non-numeric version number"), versionNumber))
        return e;
    }
    int chip = 0;
    if (auto e = NumberField(QStringLiteral("Unexpected EOF (after WhichChip)"),
                             QStringLiteral("Non-numeric Chip Number"), chip))
      return e;
    if (chip < 1) return QStringLiteral("Chip number less than 1");

    if (kind == 'N') {
      std::array<int, 4> values{};
      for (int& value : values) {
        if (auto e = NumberField(QStringLiteral("Unexpected EOF"),
                                 QStringLiteral("Non-numeric data in non-standard data map entry data"), value))
          return e;
        if (value < 0 || value > kMaxWord)
          return QStringLiteral("Non-standard data map entry data must be 0-65535");
      }
      if (sectionId == kVersionRecordId) {
        check.packageVersion = VersionFromValues(values[0], values[1], values[2], values[3]);
        check.versionRecordSeen = true;
      } else if (sectionId == kIdentityRecordId) {
        check.serialNumber = (values[0] % 16) * 65536 + values[1];
      }
      continue;
    }

    int start = 0;
    int blocks = 0;
    if (auto e = NumberField(QStringLiteral("Unexpected EOF (after StartingBlock)"),
                             QStringLiteral("Non-numeric starting block"), start))
      return e;
    if (start < 0 || start > kMaxWord) return QStringLiteral("Starting block not 0-65535");
    if (auto e = NumberField(QStringLiteral("UnexpectedEOF (after Number of Blocks)"),
                             QStringLiteral("Non-numeric number of blocks"), blocks))
      return e;
    if (blocks < 0 || blocks > kMaxWord) return QStringLiteral("Number of blocks not 0-65535");

    if (kind == 'M') {
      if (auto e = Field(QStringLiteral("Unexpected EOF (after \"M\")"), line)) return e;
      continue;
    }

    const bool lockdownRecord =
        sectionId == kLockdownSectionType && check.settingsBackup && request_.checkLockdown;
    if (sectionId == kLockdownSectionType) lockdownMet_ = true;
    QByteArray recordHex;
    for (int b = 0; b < blocks; ++b) {
      if (auto e = Field(QStringLiteral("Unexpected EOF (after \"W\")"), line)) return e;
      if (line.size() != kHexLineDigits) return QStringLiteral("Hex line length not 128");
      const QByteArray hex = line.toLatin1().toUpper();
      for (char c : hex)
        if (!IsHexDigit(c)) return QStringLiteral("Invalid hex digit(s)");
      if (lockdownRecord) recordHex += hex;
    }
    if (lockdownRecord) {
      if (auto e = CheckLockdownRecord(check, recordHex, versionNumber)) return e;
    }
  }
  return std::nullopt;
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
