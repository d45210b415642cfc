// The package verifier: checks a whole package file before anything of it is
// loaded, including a settings backup's lockdown record against the lock of
// the instrument it is meant for.
#pragma once

#include <QByteArray>
#include <QString>

#include "device/FirmwareVersion.h"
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
};

// Verifies the named file; stops at the first error.
PackageCheck VerifyPackage(Program& program, const VerifyPackageRequest& request);

// The same over a file's content (request.fileName only names it in messages).
PackageCheck VerifyPackageContent(Program& program, const VerifyPackageRequest& request, const QByteArray& content);

}  // namespace orvane
