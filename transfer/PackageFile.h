// The package file (.efs): its line reader, shared by every reader of the
// format, and its writer, which lays out header and records as readers expect.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

namespace orvane {

constexpr int kPackageFileVersion = 14;  // the version every writer writes
constexpr int kFirstUnknownPackageVersion = 15;
constexpr int kHexLineDigits = 128;

inline const QString kTypeUpgrade = QStringLiteral("TYPE=UPGRADE");
inline const QString kTypeOverwriteAll = QStringLiteral("TYPE=OVERWRITEALL");
inline const QString kTypeSettingsBackup = QStringLiteral("TYPE=SETTINGSBACKUP");
inline const QString kTypeRmaSettingsBackup = QStringLiteral("TYPE=RMASETTINGSBACKUP");

// A full restore: the package replaces the instrument's whole datamap (the
// type line of a newer file, or the flag of an older one).
inline bool ReplacesWholeDatamap(const QString& typeLine) {
  return typeLine == kTypeOverwriteAll || typeLine == QLatin1String("OVERWRITEALL=TRUE");
}

// Reads a package's bytes line by line. A line ends at CR LF or at a lone CR;
// a lone LF does not end a line (a file with LF line ends reads as one line).
class PackageLineReader {
 public:
  explicit PackageLineReader(QByteArray content) : content_(std::move(content)) {}

  // The next line that is not empty once leading and trailing blanks are
  // removed, so trimmed; the empty text at the end of the file.
  QString ReadPackageLine();
  // The same as the bytes of the file, valid until the reader is destroyed
  // (for the long runs of hex lines, which need no text of their own).
  QByteArrayView ReadPackageBytes();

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

// An optionally signed decimal integer that fits 32 bits; nothing otherwise.
std::optional<int> ParsePackageNumber(const QString& text);

// Reads a package's header and records field by field, with the texts that
// say what is wrong with a malformed file. Every reader of the format (the
// verifier, the upload's package pass) reads through it.
class PackageReader {
 public:
  explicit PackageReader(QByteArray content) : in_(std::move(content)) {}

  // Line 1. The texts for a line that is no version, among them the one for
  // a file whose line ends lost their carriage returns. Newer versions than
  // this program knows are the caller's to refuse.
  std::optional<QString> ReadFileVersion(int& version);
  // Line 2 from version 8 on; earlier files name no product and mean 16.
  std::optional<QString> ReadProductId(int& productId);
  // Line 3 from version 4 on: an OVERWRITEALL= line before version 10, one of
  // the TYPE= lines after; empty for older files.
  std::optional<QString> ReadTypeLine(QString& typeLine);

  // The next record's fields up to its hex lines (those follow with
  // ReadHexLine). False at the end of the records (a lone last line is no
  // record); error is set, and false returned, for a malformed record.
  bool ReadRecord(PackageRecord& record, std::optional<QString>& error);
  // One hex line of a "W" record: 128 hex digits, upper-cased.
  std::optional<QString> ReadHexLine(QByteArray& hex);

  int FileVersion() const { return fileVersion_; }

 private:
  std::optional<QString> Field(const QString& eofText, QString& line);
  std::optional<QString> NumberField(const QString& eofText, const QString& nonNumericText, int& value);
  std::optional<QString> RecordFields(PackageRecord& record);

  PackageLineReader in_;
  int fileVersion_ = 0;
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

// The checksum file beside a package the program writes: "NAME.efs.sha256",
// one line as sha256sum writes it (the digest, two blanks, the file's name
// without its folder), so the user can check a copy with "sha256sum -c". The
// package format itself has no length or checksum that a cut or edited file
// would fail.
QString ChecksumFileName(const QString& packagePath);
// Writes it for the package's content, after the package is complete and in
// place; atomically, as the package itself.
bool WriteChecksumFile(const QString& packagePath, const QByteArray& content, QString* error = nullptr);
// Nothing when there is no checksum file beside the package (and, for a
// package reached through a link, beside its real file) or when the line
// that names it matches the content; else why the package is refused: its
// content differs, or the checksum file cannot be read (not a regular file,
// empty, no line sha256sum reads) or names only other files. Lines are read
// as "sha256sum -c" reads them. A package without one is checked as before
// checksum files existed.
std::optional<QString> CheckChecksumFile(const QString& packagePath, const QByteArray& content);

}  // namespace orvane
