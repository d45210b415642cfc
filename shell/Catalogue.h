// The product catalogue: product type numbers, their names and properties,
// the product list file and the firmware configuration file.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace orvane {

// Product types the program treats on their own.
constexpr int kHx5ProductType = 8;     // asks for the other instruments to be switched off first
constexpr int kServoProductType = 9;   // named after its servo code
constexpr int kEfisR4ProductType = 16; // the first product; also what an instrument without identity is taken for

constexpr int kUnknownServoCode = -1;
QString ProductName(int type, int servoCode = kUnknownServoCode);
// Every name ProductName gives to a product.
QStringList ProductNames();
inline const QString kUnrecognizedProduct = QStringLiteral("(Unrecognized product)");

bool IsEfis(int type);
bool IsQBXHost(int type);
bool IsQBXDevice(int type);
bool IsEms(int type);
bool HasChecklists(int type);
bool HasDataLogs(int type);
bool HasOemSettings(int type);
bool UsesSectionTypes9And30(int type);

// A package for packageType may be loaded into connectedType: the same type,
// or a bus device's package through a bus host.
bool CanLoadThrough(int packageType, int connectedType);

struct ProductListEntry {
  QString text;
  int type = 0;
};

// The list offered before the product list file is read.
QVector<ProductListEntry> BuiltInProductList();
ProductListEntry MakeProductListEntry(int type);

// Reads "product_id_list.ini" into list. On an error the list keeps what was
// read so far (or stays untouched when the error comes before the count).
// Returns the error's description, empty on success.
QString LoadProductList(const QString& path, QVector<ProductListEntry>& list);

constexpr int kMaxPrerequisites = 6;
inline const QString kUnknownFirmware = QStringLiteral("(unknown)");

struct FirmwareConfig {
  QString programDisplayVersion;  // empty until a valid header was read
  QString newFirmwareDisplayVersion = kUnknownFirmware;
  QString newFirmwareFile = kUnknownFirmware;  // full path, or "(unknown)"
  int prerequisiteCount = 0;
  std::array<int, kMaxPrerequisites> prerequisiteMajor{};
  std::array<QString, kMaxPrerequisites> prerequisiteFile{};
};

// Reads "firmware_config.ini" for one product type (0 reads only the
// header). Firmware file names are resolved in firmwareFolder without regard
// to letter case. Returns true when the product's section was found.
bool ReadFirmwareConfig(const QString& path, const QString& firmwareFolder, int productType, FirmwareConfig& config);

}  // namespace orvane
