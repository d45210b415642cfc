// The package file (.efs): its line reader, shared by every reader of the
// format, and its writer, which lays out header and records as readers expect.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <array>

namespace orvane {

constexpr int kPackageFileVersion = 14;  // the version every writer writes
constexpr int kFirstUnknownPackageVersion = 15;
constexpr int kHexLineDigits = 128;

inline const QString kTypeUpgrade = QStringLiteral("TYPE=UPGRADE");
inline const QString kTypeOverwriteAll = QStringLiteral("TYPE=OVERWRITEALL");
inline const QString kTypeSettingsBackup = QStringLiteral("TYPE=SETTINGSBACKUP");
inline const QString kTypeRmaSettingsBackup = QStringLiteral("TYPE=RMASETTINGSBACKUP");

// Reads a package's bytes line by line. A line ends at CR LF or at a lone CR;
// a lone LF does not end a line (a file with LF line ends reads as one line).
class PackageLineReader {
 public:
  explicit PackageLineReader(QByteArray content) : content_(std::move(content)) {}

  // The next line that is not empty once leading and trailing blanks are
  // removed, so trimmed; the empty text at the end of the file.
  QString ReadPackageLine();

  // No non-empty line is left.
  bool AtEnd();

 private:
  void SkipEmptyLines();

  QByteArray content_;
  qsizetype pos_ = 0;
};

// One section record: "W" with hex lines, "M" (moved, no data) or "N" (a
// non-standard datamap entry of four values).
struct PackageRecord {
  char marker = 'W';
  int sectionId = 0;
  int loadWithSectionId = 0;
  QString sectionName;
  QString overwriteExisting = QStringLiteral("TRUE");
  int versionNumber = 0;
  int whichChip = 1;  // chip index + 1
  int startingBlock = 0;
  int numberOfBlocks = 0;
  std::array<int, 4> values{};  // "N" only
  int keepWhole = 0;            // "M" only: nonzero = the data must not be truncated
  QVector<QByteArray> hexLines;  // "W" only, 128 digits each
};

// Builds a package in memory and saves it under a temporary name that is
// renamed into place when complete, so no half-written package carries the
// final name. Fields are written as the file version asks for them.
class PackageWriter {
 public:
  // typeLine is one of the TYPE= lines (versions 10 and up) or an
  // OVERWRITEALL= line (versions 4 to 9); lowerCaseHex writes hex lines in
  // lower case, as backups do.
  PackageWriter(int fileVersion, int productId, const QString& typeLine, bool lowerCaseHex = false);

  void Add(const PackageRecord& record);
  // The same a line at a time, for a writer that streams: the record's fields
  // without its hex lines, then each hex line as it comes.
  void BeginRecord(const PackageRecord& record);
  void HexLine(const QByteArray& hex);
  const QByteArray& Content() const { return content_; }
  bool Save(const QString& path, QString* error = nullptr) const;

 private:
  void Number(int value);
  void Text(const QString& text);

  int fileVersion_;
  bool lowerCaseHex_;
  QByteArray content_;
};

}  // namespace orvane
