#include "shell/Catalogue.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "shell/FileRoutines.h"

namespace orvane {

namespace {

bool In(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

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
    if (eq <= 0) continue;
    kv.key = line.left(eq).trimmed();
    kv.value = line.mid(eq + 1).trimmed();
    return true;
  }
  return false;
}

QString FirmwarePath(const QString& firmwareFolder, const QString& name) {
  const QString found = FindCaseInsensitive(firmwareFolder, name);
  return found.isEmpty() ? WithTrailingSlash(firmwareFolder) + name : found;
}

// Indexed by product type; the servo (type 9) is named after its servo code.
constexpr const char* kProductNames[] = {
    nullptr,       "EFIS-R4A", "EDC-R4A", "EMS-R4",      "EFIS-R7", "Argon",        "EMS-R9",
    "PanelPak-R8", "HX5",      nullptr,   "NX-ADAHRS-1", "NX-EMS-1", "NX-W12",      "Quartz",
    "APC-1",       "APC-2",    "EFIS-R4", "QBX-Bridge",  "EFIS-R2", "EFIS-R3",      "NX-W8",
    "NX-ADAHRS-2", "TARVO",    "NX-ARINC429", "QX9",     "NX-COM-PANEL", "NX-EMS-2"};
constexpr int kHighestProductType = int(std::size(kProductNames)) - 1;
struct ServoName {
  int servoCode;
  const char* name;
};
constexpr ServoName kServoNames[] = {{0, "NX-S3"}, {0x4000, "NX-S2"}, {0x8000, "NX-S1"}};
const QString kUnknownServo = QStringLiteral("Servo");

}  // namespace

QString ProductName(int type, int servoCode) {
  if (type == kServoProductType) {
    for (const ServoName& servo : kServoNames)
      if (servo.servoCode == servoCode) return QString::fromLatin1(servo.name);
    return kUnknownServo;
  }
  if (type < 1 || type > kHighestProductType) return kUnrecognizedProduct;
  return QString::fromLatin1(kProductNames[type]);
}

QStringList ProductNames() {
  QStringList names;
  for (int type = 1; type <= kHighestProductType; ++type)
    if (kProductNames[type]) names << QString::fromLatin1(kProductNames[type]);
  for (const ServoName& servo : kServoNames) names << QString::fromLatin1(servo.name);
  names << kUnknownServo;
  return names;
}

bool IsEfis(int type) { return In(type, {1, 4, 7, 16, 18, 19}); }
bool IsQBXHost(int type) { return In(type, {1, 4, 7, 12, 17, 20}); }
bool IsQBXDevice(int type) { return In(type, {9, 10, 11, 14, 15, 21, 22, 23, 25, 26}); }
bool IsEms(int type) { return In(type, {3, 6, 7}); }
bool HasChecklists(int type) { return In(type, {1, 3, 4, 6, 7, 16}); }
bool HasDataLogs(int type) { return In(type, {1, 3, 4, 6, 7}); }
bool HasOemSettings(int type) { return In(type, {1, 3, 4, 6, 7}); }
bool UsesSectionTypes9And30(int type) { return In(type, {1, 3, 4, 6, 7, 8, 9, 14, 16, 18, 19}); }

bool CanLoadThrough(int packageType, int connectedType) {
  return packageType == connectedType || (IsQBXDevice(packageType) && IsQBXHost(connectedType));
}

ProductListEntry MakeProductListEntry(int type) {
  QString text = ProductName(type, kUnknownServoCode);
  if (In(type, {1, 4, 7})) text += QStringLiteral(" / Autopilot");
  return {text, type};
}

QVector<ProductListEntry> BuiltInProductList() {
  return {{QStringLiteral("EFIS-R4"), kEfisR4ProductType}, {QStringLiteral("EFIS-R4A"), 1}, {QStringLiteral("EFIS-R7"), 4},
          {QStringLiteral("EMS-R4"), 3}};
}

QString LoadProductList(const QString& path, QVector<ProductListEntry>& list) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QStringLiteral("File not found: ") + path;
  QTextStream in(&file);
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
  list.clear();
  for (int i = 0; i < count; ++i) {
    int type = 0;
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
    if (NextKeyValue(in, kv) && kv.key == QLatin1String("FILE VERSION") && kv.value == QLatin1String("3") &&
        NextKeyValue(in, kv) && kv.key == QLatin1String("PROGRAM DISPLAY VERSION")) {
      config.programDisplayVersion = kv.value;
      config.prerequisiteCount = 0;
      config.prerequisiteMajor.fill(0);
      config.prerequisiteFile.fill(QString());
      bool inSection = false;
      bool failed = false;
      while (!failed && NextKeyValue(in, kv)) {
        if (kv.key == QLatin1String("PRODUCT ID")) {
          if (inSection) break;
          bool numeric = false;
          inSection = kv.value.toInt(&numeric) == productType && numeric;
          continue;
        }
        if (!inSection) continue;
        const int place = config.prerequisiteCount;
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
        if (!config.prerequisiteFile[place].isEmpty() && config.prerequisiteMajor[place] != 0)
          ++config.prerequisiteCount;
      }
      found = inSection && !failed;
    }
  }
  if (!found) {
    config.newFirmwareDisplayVersion = kUnknownFirmware;
    config.newFirmwareFile = kUnknownFirmware;
  }
  return found;
}

}  // namespace orvane
