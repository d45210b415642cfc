// The package verifier: checks a whole package file before anything of it is
// loaded, including a settings backup's lockdown record against the lock of
// the instrument it is meant for.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "device/ChipImage.h"
#include "device/FirmwareVersion.h"
#include "link/Connection.h"
#include "oem/LockdownRecord.h"

namespace orvane {

class Program;

// The instrument's lockdown section as read through the link.
struct InstrumentLockdown {
  LockdownFields fields;   // all clear when the instrument has no lockdown section
  int sectionVersion = 0;  // the section's version, 0 when there is none
};

// Where the verifier gets the connected instrument's lockdown record from.
class LockdownSource {
 public:
  virtual ~LockdownSource() = default;
  // False when the record could not be read; the failure has been reported.
  virtual bool ReadLockdownSection(InstrumentLockdown& lockdown) = 0;
};

// The connected instrument's record, read through the link (from the block
// cache where its blocks are already there).
class LinkLockdownSource : public LockdownSource {
 public:
  explicit LinkLockdownSource(Program& program) : program_(program) {}
  bool ReadLockdownSection(InstrumentLockdown& lockdown) override;

 private:
  Program& program_;
};

struct VerifyPackageRequest {
  QString fileName;
  int expectedProductType = 0;
  bool requireOemSettings = false;  // the caller wants an OEM settings backup
  bool checkLockdown = false;       // check the lockdown record against the instrument
  int expectedLockdownVersion = -1;  // -1: the version of the instrument's lockdown section
  FirmwareVersion instrumentVersion;
  int instrumentSerial = 0;
  LockdownSource* lockdown = nullptr;  // required with checkLockdown
  // The connected instrument's chips: an identity record must name one of
  // them. Without them only the chips no instrument has are refused.
  const ChipImages* instrumentChips = nullptr;
  // No instrument at hand: the checks against one are skipped (and named in
  // the result), and a full restore's own identity entries are checked here
  // instead of before the upload.
  bool offline = false;
};

struct PackageCheck {
  bool error = false;
  QString errorText;
  bool clearsLockdown = false;  // the file's lockdown record locks nothing
  int productId = 0;
  QString typeLine;             // the package type line as read; empty before version 4
  int serialNumber = 0;         // from the unit identity record, 0 without one
  bool overwriteAll = false;
  bool settingsBackup = false;
  bool versionRecordSeen = false;
  FirmwareVersion packageVersion;  // from the firmware version record (zeros without one)
  QStringList skippedChecks;       // offline: the checks that need an instrument
  // The SHA-256 of the bytes that passed (a file verified by name): what is
  // planned later must be these bytes, not whatever the file holds by then.
  QByteArray sha256;
};

// Verifies the named file; stops at the first error.
PackageCheck VerifyPackage(Program& program, const VerifyPackageRequest& request);

// The same over a file's content (request.fileName only names it in messages).
PackageCheck VerifyPackageContent(Program& program, const VerifyPackageRequest& request, const QByteArray& content);

// What a package that replaces the whole datamap would leave the instrument
// without, one text each: the version and identity entries every complete
// backup carries and, given the instrument's chips, each section a chip holds
// now that the package does not bring for that chip and that a full restore
// does not keep.
// Empty for other packages and for a file that does not read (its format
// error is reported where it is read).
QStringList FullRestoreShortfall(const Program& program, const QByteArray& content, const ChipImages* instrument);

// Why an upload refuses its package before anything is written, checked over
// the content the upload reads: a checksum file that does not match, or a
// full restore with a shortfall (a power user may go on after a question).
struct PackageRefusal {
  QString text;
  AbortKind kind = AbortKind::Failed;
};
std::optional<PackageRefusal> CheckPackageBeforeUpload(Program& program, const QString& fileName,
                                                       const QByteArray& content);

}  // namespace orvane
