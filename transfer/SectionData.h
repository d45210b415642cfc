// Section data for an upload: for each package record the package pass has
// decided to write, the section's new contents go into the chip images — data
// that must survive is read from the instrument (moved sections, calibration
// images, the lockdown record), the rest comes from the record's hex lines —
// or into the load-with writes that are programmed first.
#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "device/SectionTypes.h"
#include "link/Connection.h"
#include "transfer/ChecklistConversion.h"
#include "transfer/PackageFile.h"
#include "transfer/UploadWork.h"

namespace orvane {

class Program;

// Why the package pass stops. A stop that is already reported (the abort path
// has told the user) only ends the job.
struct PlanStop {
  QString text;
  AbortKind kind = AbortKind::Failed;
  bool reported = false;
};
using PlanResult = std::optional<PlanStop>;

inline PlanStop Canceled() { return {QStringLiteral("Upload Canceled"), AbortKind::Canceled}; }

// Section types with a fixed role in an upload.
constexpr int kPsoc2CalibrationType = 6;
constexpr int kFactoryCalibrationType = 9;
constexpr int kUserSettingsType = 30;
constexpr int kUserCalibrationsType = 37;
// Calibration images of this version and above have two halves with a unit area each.
constexpr int kCalibrationLayoutBit = 4096;

inline bool IsOneOf(int value, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Kept when a package replaces the whole datamap; replaced only by a newer version.
bool IsPreservedType(int type);
// The preserved type a companion type describes a new place or content for; -1 for others.
int CompanionTarget(int type);
// Loaded only together with the companion section their record names.
bool IsLoadWithType(int type);
// The instrument's own calibration data, on the products that keep it in types 9 and 30.
bool IsCalibrationType(int type, int productType);

// One package record and what the pass decided about it.
struct PlannedRecord {
  PackageRecord fields;
  int chip = 0;  // the record's chip index
  // Where a section of the record's type was found: on the record's chip,
  // else on another chip; -1 when nowhere.
  int foundChip = -1;
  int foundIndex = -1;
  int existingVersion = 0;
  // The found section's place, else the record's own.
  int oldStart = 0;
  int oldCount = 0;
  bool overwrite = false;
  bool write = false;
  bool needsMove = false;
  bool moveFlag = false;
  bool loadWith = false;
  // The user chose to leave the instrument's section as it is.
  bool skipped = false;
  // An identity entry's values passed the rules that judge them.
  bool ruled = false;
  // Whether the package's checklists need converting to the instrument's
  // format, and which side holds the five lists.
  bool convertChecklists = false;
  bool checklistsFiveList = false;
  ChecklistArea instrumentChecklists;

  bool Found() const { return foundChip >= 0; }
  // The section gets new contents (from the instrument or the package).
  bool Placed(const Program& program) const;
};

class SectionData {
 public:
  SectionData(Program& program, UploadWork& work, PackageReader& reader, int productType)
      : program_(program), work_(work), reader_(reader), productType_(productType) {}

  // Puts the record's data into the image: the old data that must survive,
  // then the record's hex lines. For a record that is not placed the hex
  // lines are read and dropped.
  PlanResult Place(PlannedRecord& record);

 private:
  PlanResult ReadOldData(const PlannedRecord& record);
  PlanResult TakeHexLines(PlannedRecord& record);
  PlanResult CalibrationVersion(PlannedRecord& record);
  PlanResult MergeCalibration(const PlannedRecord& record, QByteArray& section);
  PlanResult LockdownLine(const PlannedRecord& record, int line, QByteArray& hex);
  PlanResult AskForOemSettingsFile(const PlannedRecord& record);
  void AddLoadWith(int chip, int block, const QByteArray& hex);
  void SetBlock(int chip, int block, const QByteArray& bytes, bool mark);

  Program& program_;
  UploadWork& work_;
  PackageReader& reader_;
  int productType_;
  // The instrument's blocks of the record's section, as read for a calibration image.
  QByteArray oldData_;
};

// The PSoC2 calibration table of an instrument whose firmware passes 1.2:
// its first block's five scale values are quartered.
PlanResult ConvertPsoc2CalibrationTable(Program& program);

}  // namespace orvane
