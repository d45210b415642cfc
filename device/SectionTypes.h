// Names of section types and which of them may be placed anywhere in a chip,
// from the tables sectiontypes.ini and movablesectiontypes.ini.
#pragma once

#include <QString>
#include <QVector>
#include <algorithm>
#include <array>

namespace orvane {

inline const QString kLoadSuccess = QStringLiteral("Success");

constexpr int kChecklistSectionType = 10;  // the checklist image
constexpr int kVersionRecordType = 12;     // the firmware version, four values
constexpr int kIdentityRecordType = 17;    // the product type and serial number
constexpr int kEdcVersionType = 34;        // the external magnetometer's firmware version
constexpr int kEdcIdentityType = 35;       // the external magnetometer's product type and serial number

// The entries that say what the instrument is: another value in one of them
// makes it another instrument to the program, its backups and its maker.
inline constexpr std::array<int, 4> kIdentityTypes{kVersionRecordType, kIdentityRecordType, kEdcVersionType,
                                                   kEdcIdentityType};
inline bool IsIdentityType(int type) { return std::ranges::find(kIdentityTypes, type) != kIdentityTypes.end(); }

// Datamap entries that carry four values instead of blocks ("N" records of a
// package): the identity entries and the airspeed colours and inclination
// (types 13 to 15); they are never read or written as blocks.
inline bool IsNType(int type) { return IsIdentityType(type) || (type >= 13 && type <= 15); }

class SectionTypes {
 public:
  // Each returns "Success" or the reason the table could not be read.
  QString LoadNames(const QString& path);
  QString LoadMovable(const QString& path);

  bool IsEmpty() const { return entries_.isEmpty(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  // The first entry's name for the type, "Unknown" when there is none.
  QString Name(int type) const;
  bool IsMovable(int type) const;

 private:
  struct Entry {
    QString name;
    int id = 0;
    bool movable = false;
  };
  QVector<Entry> entries_;
};

}  // namespace orvane
