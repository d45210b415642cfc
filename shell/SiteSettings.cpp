/*
 * Reads a key=value site file over defaults built from the data and program folders; a missing or
 * unreadable file gives just the defaults. Keys are trimmed and lower-cased, unknown keys are
 * skipped, and a later line for the same key overrides an earlier one.
 */
#include "shell/SiteSettings.h"

#include <QFile>

#include "shell/FileRoutines.h"
#include "shell/TextLine.h"

namespace orvane {

SiteSettings ReadSiteSettings(const QString& path, const QString& programFolder, const QString& dataFolder) {
  SiteSettings site;
  site.rmaBackupFolder = dataFolder + QStringLiteral("RMA Files/RMA Backups/");
  site.rmaPackagePattern = programFolder + QStringLiteral("firmware/basecode_?.efs");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return site;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = DecodeTextLine(raw);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line with no '=' or with nothing before it has no key.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("rma backup folder") && !value.isEmpty()) {
      site.rmaBackupFolder = WithTrailingSlash(value);
    } else if (key == QLatin1String("rma package pattern") && !value.isEmpty()) {
      site.rmaPackagePattern = value;
    } else if (key == QLatin1String("maker web site") && !value.isEmpty()) {
      site.makerWebSite = value;
      while (site.makerWebSite.endsWith(QLatin1Char('/'))) site.makerWebSite.chop(1);
    } else if (key == QLatin1String("history database")) {
      site.historyDatabase = value;
    } else if (key == QLatin1String("reserved password check")) {
      bool ok = false;
      // Base 0 also takes hexadecimal with a 0x prefix; a value that does not convert or exceeds
      // 0xFFFF leaves the earlier check in place.
      const uint check = value.toUInt(&ok, 0);
      if (ok && check <= 0xFFFF) site.reservedPasswordCheck = static_cast<uint16_t>(check);
    }
  }
  return site;
}

}  // namespace orvane
