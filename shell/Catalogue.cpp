/*
 * Answers questions about product type numbers from the product tables and reads the two catalogue
 * files. Names and family flags are looked up per type in the product and servo rows. The product
 * list file yields entries built by MakeProductListEntry. The firmware configuration reader walks
 * key=value lines: it checks the header, then collects the new firmware and up to
 * kMaxPrerequisites prerequisites from the section whose PRODUCT ID matches. Firmware file names
 * are resolved in the firmware folder through FindCaseInsensitive.
 */
#include "shell/Catalogue.h"

#include <QFile>
#include <QTextStream>

#include "device/Products.h"
#include "shell/FileRoutines.h"

namespace orvane {

namespace {

struct KeyValue {
  QString key;
  QString value;
};

// The next line of the form key=value, upper-cased and trimmed; lines without
// "=" or starting with it are passed over. False at the end of the file.
bool NextKeyValue(QTextStream& in, KeyValue& kv) {
  while (!in.atEnd()) {
    const QString line = in.readLine().toUpper();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // An index of -1 (no "=") or 0 (a line that starts with "=") skips the line, so every key
    // returned has at least one character before trimming.
    if (eq <= 0) continue;
    kv.key = line.left(eq).trimmed();
    kv.value = line.mid(eq + 1).trimmed();
    return true;
  }
  return false;
}

// Values arrive upper-cased from NextKeyValue, so the file on disk is looked for regardless of
// case; if none is found, the upper-case name is joined to the folder as it stands.
QString FirmwarePath(const QString& firmwareFolder, const QString& name) {
  const QString found = FindCaseInsensitive(firmwareFolder, name);
  return found.isEmpty() ? WithTrailingSlash(firmwareFolder) + name : found;
}

// An unknown type has no row and so has none of the flags.
bool Has(int type, ProductFlag flag) {
  const ProductRow* row = FindProduct(type);
  return row && row->Has(flag);
}

}  // namespace

QString ProductName(int type, int servoCode) {
  const ProductRow* row = FindProduct(type);
  if (!row) return kUnrecognizedProduct;
  // A servo is named after the servo row whose code matches; with no match it falls back to the
  // product row's generic name.
  if (type == kServoProductType)
    for (const ServoRow& servo : Servos())
      if (servo.servoCode == servoCode) return QString::fromLatin1(servo.name);
  return QString::fromLatin1(row->name);
}

QStringList ProductNames() {
  QStringList names;
  // The servo type is skipped here and added after the individual servo names, through ProductName
  // with the default servo code.
  for (const ProductRow& row : Products())
    if (row.type != kServoProductType) names << QString::fromLatin1(row.name);
  for (const ServoRow& servo : Servos()) names << QString::fromLatin1(servo.name);
  names << ProductName(kServoProductType);
  return names;
}

bool IsEfis(int type) { return Has(type, kEfisFamily); }
bool IsQBXHost(int type) { return Has(type, kBusHost); }
bool IsQBXDevice(int type) { return Has(type, kBusDevice); }
bool IsEms(int type) { return Has(type, kEngineMonitor); }
bool HasChecklists(int type) { return Has(type, kOffersChecklists); }
bool HasDataLogs(int type) { return Has(type, kOffersDataLogs); }
bool HasOemSettings(int type) { return Has(type, kOffersOemSettings); }
bool UsesSectionTypes9And30(int type) { return Has(type, kCalibrationTypes); }

bool CanLoadThrough(int packageType, int connectedType) {
  // For example, a bus device's package is accepted while a bus host is connected; two different
  // non-bus types are refused.
  return packageType == connectedType || (IsQBXDevice(packageType) && IsQBXHost(connectedType));
}

ProductListEntry MakeProductListEntry(int type) {
  const ProductRow* row = FindProduct(type);
  // An unknown type gives kUnrecognizedProduct with no suffix.
  return {ProductName(type, kUnknownServoCode) + QString::fromLatin1(row ? row->listSuffix : ""), type};
}

// A fixed list offered until the product list file has been read.
QVector<ProductListEntry> BuiltInProductList() {
  return {{QStringLiteral("EFIS-R4"), kEfisR4ProductType}, {QStringLiteral("EFIS-R4A"), 1}, {QStringLiteral("EFIS-R7"), 4},
          {QStringLiteral("EMS-R4"), 3}};
}

QString LoadProductList(const QString& path, QVector<ProductListEntry>& list) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("File not found: ") + path;
  QTextStream in(&file);
  // The file is read as Latin-1, one number per line: version, count, then one product type per
  // line.
  in.setEncoding(QStringConverter::Latin1);
  auto readNumber = [&in](int& value) {
    if (in.atEnd()) return false;
    bool ok = false;
    value = in.readLine().trimmed().toInt(&ok);
    return ok;
  };
  int fileVersion = 0;
  int count = 0;
  if (!readNumber(fileVersion)) return QStringLiteral("Bad version line in ") + path;
  if (!readNumber(count) || count < 0) return QStringLiteral("Bad product count in ") + path;
  // Cleared only after both header lines have parsed, so a bad header leaves the caller's list as
  // it was; a count of 0 gives an empty list and success.
  list.clear();
  for (int i = 0; i < count; ++i) {
    int type = 0;
    // A short or malformed line stops the load, keeping the entries appended so far.
    if (!readNumber(type))
      return QStringLiteral("Product %1 of %2 is missing or not a number in ").arg(i + 1).arg(count) + path;
    list.append(MakeProductListEntry(type));
  }
  return {};
}

bool ReadFirmwareConfig(const QString& path, const QString& firmwareFolder, int productType, FirmwareConfig& config) {
  bool found = false;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Latin1);
    KeyValue kv;
    // Only file version 3, whose second line is the program display version, is read at all; any
    // other header leaves found false.
    if (NextKeyValue(in, kv) && kv.key == QLatin1String("FILE VERSION") && kv.value == QLatin1String("3") &&
        NextKeyValue(in, kv) && kv.key == QLatin1String("PROGRAM DISPLAY VERSION")) {
      config.programDisplayVersion = kv.value;
      config.prerequisiteCount = 0;
      // Resets the prerequisite slots so values from an earlier call cannot count toward this
      // product.
      config.prerequisiteMajor.fill(0);
      config.prerequisiteFile.fill(QString());
      bool inSection = false;
      bool failed = false;
      while (!failed && NextKeyValue(in, kv)) {
        if (kv.key == QLatin1String("PRODUCT ID")) {
          // A second PRODUCT ID after the matching section ends the reading, so later sections are
          // never looked at.
          if (inSection) break;
          bool numeric = false;
          inSection = kv.value.toInt(&numeric) == productType && numeric;
          continue;
        }
        if (!inSection) continue;
        const int place = config.prerequisiteCount;
        // This runs before the key is checked, so once six prerequisites are complete, any further
        // line inside the section, even an unknown key, fails the read.
        if (place >= kMaxPrerequisites) {
          failed = true;  // only the next section may follow the sixth prerequisite
          break;
        }
        const bool prerequisiteKey =
            kv.key == QLatin1String("PREQUISITE MAJOR VERSION") || kv.key == QLatin1String("PREQUISITE FILE");
        const bool recognised = prerequisiteKey || kv.key == QLatin1String("NEW FIRMWARE DISPLAY VERSION") ||
                                kv.key == QLatin1String("NEW FIRMWARE FILE");
        if (!recognised) continue;
        if (kv.key == QLatin1String("PREQUISITE MAJOR VERSION")) {
          bool numeric = false;
          config.prerequisiteMajor[place] = kv.value.toInt(&numeric);
          if (!numeric) failed = true;
        } else if (kv.key == QLatin1String("PREQUISITE FILE")) {
          config.prerequisiteFile[place] = FirmwarePath(firmwareFolder, kv.value);
        } else if (kv.key == QLatin1String("NEW FIRMWARE DISPLAY VERSION")) {
          config.newFirmwareDisplayVersion = kv.value;
        } else {
          config.newFirmwareFile = FirmwarePath(firmwareFolder, kv.value);
        }
        // A slot is counted once both its major version and its file are set, in either order:
        // MAJOR=3 followed by FILE=a.bin brings the count from 0 to 1, and later keys then fill
        // slot 1.
        if (!config.prerequisiteFile[place].isEmpty() && config.prerequisiteMajor[place] != 0)
          ++config.prerequisiteCount;
      }
      found = inSection && !failed;
    }
  }
  // On any failure the firmware fields are reset to "(unknown)"; programDisplayVersion keeps what
  // a valid header set.
  if (!found) {
    config.newFirmwareDisplayVersion = kUnknownFirmware;
    config.newFirmwareFile = kUnknownFirmware;
  }
  return found;
}

}  // namespace orvane
