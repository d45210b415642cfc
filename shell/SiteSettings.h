// Settings of a site rather than of a user: where RMA backups are kept, where
// the RMA base firmware is found, the check value of the reserved unlock
// password, the maker's web site that the program points users to, and the
// shared service history. Read from "site.ini" (key=value lines) in the data folder; a
// missing file or key keeps the default.
#pragma once

#include <QString>
#include <cstdint>

namespace orvane {

struct SiteSettings {
  QString rmaBackupFolder;     // ends in "/"
  QString rmaPackagePattern;   // "?" stands for the product type number
  uint16_t reservedPasswordCheck = 0x5A17;
  QString makerWebSite = QStringLiteral("https://www.orvane-avionics.com");  // no "/" at its end
  // A shop's shared service history (postgresql://USER@HOST:PORT/DBNAME);
  // empty: each workstation keeps its own.
  QString historyDatabase;
};

// Defaults for the given folders, overridden by what the file holds.
SiteSettings ReadSiteSettings(const QString& path, const QString& programFolder, const QString& dataFolder);

}  // namespace orvane
