/*
 * Reads and writes the two upload switches as key=value lines. Reading starts from the all-off
 * defaults, and writing always puts both keys, so a file written here reads back to the same
 * values.
 */
#include "shell/UploadOptions.h"

#include <QFile>

#include "platform/AtomicFile.h"

namespace orvane {

namespace {

const QString kVerifyKey = QStringLiteral("VerifyAfterUploading");
const QString kShowChangesKey = QStringLiteral("ShowChangesBeforeUploading");

}  // namespace

QString UploadOptionsPath(const QString& dataFolder) { return dataFolder + QStringLiteral("UploadOptions.ini"); }

// Keys match in any case and unknown keys are skipped. Only a value of "true", in any case, turns
// an option on, so "yes" or "1" leave it off. A later line for the same key wins.
UploadOptions ReadUploadOptions(const QString& path) {
  UploadOptions options;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return options;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    // Trimming drops the carriage return of CRLF lines. A line with no '=', or with nothing before
    // it, is skipped.
    const QString line = QString::fromLatin1(raw).trimmed();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    const bool on = line.mid(eq + 1).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (key.compare(kVerifyKey, Qt::CaseInsensitive) == 0) options.verifyAfterWrite = on;
    if (key.compare(kShowChangesKey, Qt::CaseInsensitive) == 0) options.showChanges = on;
  }
  return options;
}

bool WriteUploadOptions(const QString& path, const UploadOptions& options, QString* error) {
  auto line = [](const QString& key, bool on) {
    return (key + QLatin1Char('=') + (on ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\r\n"))
        .toLatin1();
  };
  return WriteFileAtomically(path, line(kVerifyKey, options.verifyAfterWrite) + line(kShowChangesKey, options.showChanges),
                             error);
}

}  // namespace orvane
