/*
 * Reads and writes the line-based package format and the sha256sum-style checksum file kept beside
 * a package. PackageLineReader splits the raw bytes at CR, trims blanks and skips empty lines, and
 * PackageReader builds its fields on top of it. ReadFileVersion must be called first, because the
 * stored version decides which header and record fields the later reads expect. PackageWriter
 * emits the same fields in the same order under the same version gates, ending each line with
 * CRLF, so what it writes reads back field for field. WriteChecksumFile stores a SHA-256 line
 * beside a package, and CheckChecksumFile checks a package against it, also beside the real file
 * when the path is a link.
 */
#include "transfer/PackageFile.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/HexText.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/Settings.h"

namespace orvane {

namespace {

// Only space and tab count as blanks: CR ends a line, and a bare LF is ordinary text to this
// reader.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const QString kCrLf = QStringLiteral("\r\n");
// Largest 16-bit word, the limit for block numbers, block counts and N record values.
constexpr int kMaxWord = 65535;

}  // namespace

// Accepts an optional sign followed by at least one decimal digit and nothing else, blanks
// included; "-12" gives -12, while "", "+" and "1a" give nothing.
std::optional<int> ParsePackageNumber(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Stopping once the magnitude passes 2^31 keeps the accumulator from overflowing on long digit
    // strings; 2^31 itself is let through so that "-2147483648" parses, and the range check below
    // then rejects "+2147483648".
    if (value > qint64(1) << 31) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int>(value);
}

// Returns eofText as the error when no line is left, otherwise fills line; since AtEnd skips empty
// lines, a blank line is never read as a field.
std::optional<QString> PackageReader::Field(const QString& eofText, QString& line) {
  if (in_.AtEnd()) return eofText;
  line = in_.ReadPackageLine();
  return std::nullopt;
}

// Like Field, but the whole line must parse as a number; value is left untouched on either error.
std::optional<QString> PackageReader::NumberField(const QString& eofText, const QString& nonNumericText, int& value) {
  QString line;
  if (auto error = Field(eofText, line)) return error;
  const auto number = ParsePackageNumber(line);
  if (!number) return nonNumericText;
  value = *number;
  return std::nullopt;
}

// Only a first line of at most five characters that parses as a number is a version; the number is
// kept in fileVersion_, which gates every later read.
std::optional<QString> PackageReader::ReadFileVersion(int& version) {
  const QString first = in_.ReadPackageLine();
  const auto number = first.size() <= 5 ? ParsePackageNumber(first) : std::nullopt;
  if (!number) {
    // A file whose line ends lost their CRs reads as one long first line.
    const qsizetype lineFeed = first.indexOf(QLatin1Char('\n'));
    // With no CR anywhere, the first line runs on past its LF; an LF within the first nine
    // characters of a line longer than ten points to that, as in "13\n1234\n..." with the LF at
    // index 2.
    if (first.size() > 10 && lineFeed >= 0 && lineFeed < 9)
      return QStringLiteral("This file has been converted from Windows format (carriage ") + kCrLf +
             QStringLiteral("return + linefeed termination) to Unix format (linefeed only).") + kCrLf + kCrLf +
             QStringLiteral("Sometimes this happens when an update file is sent via email. ") + kCrLf +
             QStringLiteral("Please convert the file to Windows format or ask the sender to ") + kCrLf +
             QStringLiteral("compress the file and send it again.");
    return QStringLiteral("Invalid File Version");
  }
  version = fileVersion_ = *number;
  return std::nullopt;
}

std::optional<QString> PackageReader::ReadProductId(int& productId) {
  productId = kEfisR4ProductType;  // files before version 8 name no product
  if (fileVersion_ < 8) return std::nullopt;
  // A missing line reads as empty text, which does not parse and so gives the No product ID error.
  const auto product = ParsePackageNumber(in_.ReadPackageLine());
  if (!product) return QStringLiteral("No product ID");
  productId = *product;
  return std::nullopt;
}

// Below version 4 there is no type line and it stays empty; versions 4 to 9 hold only the
// OVERWRITEALL flag, and from 10 on one of the four package type strings.
std::optional<QString> PackageReader::ReadTypeLine(QString& typeLine) {
  typeLine.clear();
  if (fileVersion_ < 4) return std::nullopt;
  typeLine = in_.ReadPackageLine();
  if (fileVersion_ < 10) {
    if (typeLine != QLatin1String("OVERWRITEALL=FALSE") && typeLine != QLatin1String("OVERWRITEALL=TRUE"))
      return QStringLiteral("OVERWRITEALL flag expected");
    return std::nullopt;
  }
  if (typeLine != kTypeUpgrade && typeLine != kTypeOverwriteAll && typeLine != kTypeSettingsBackup &&
      typeLine != kTypeRmaSettingsBackup)
    return QStringLiteral("Package TYPE flag missing");
  return std::nullopt;
}

// False with no error means the records are over, false with error set means a malformed record;
// record is reset only once its marker is known to be valid.
bool PackageReader::ReadRecord(PackageRecord& record, std::optional<QString>& error) {
  error.reset();
  if (in_.AtEnd()) return false;
  const QString marker = in_.ReadPackageLine();
  if (in_.AtEnd()) return false;  // a lone last line is no record
  if (marker != QLatin1String("W") && marker != QLatin1String("M") && marker != QLatin1String("N")) {
    error = QStringLiteral("Sections must begin with \"M\" or \"W\" or \"N\"");
    return false;
  }
  record = PackageRecord{};
  record.marker = marker[0].toLatin1();
  error = RecordFields(record);
  return !error;
}

// Reads the fields in the order BeginRecord writes them; a version 13 W record, for example, is
// section ID, load-with ID, name, overwrite flag, version, chip, start block and block count. Each
// missing or bad field returns its own message.
std::optional<QString> PackageReader::RecordFields(PackageRecord& r) {
  const char kind = r.marker;
  if (auto e = NumberField(QStringLiteral("Unexpected EOF (after SectionID)"), QStringLiteral("Non-numeric section ID"),
                           r.sectionId))
    return e;
  if (fileVersion_ >= 13) {
    if (auto e = NumberField(QStringLiteral("Unexpected EOF (after LoadWithSectionID)"),
                             QStringLiteral("Non-numeric LoadWithSectionID"), r.loadWithSectionId))
      return e;
  }
  if (auto e = Field(QStringLiteral("Unexpected EOF (after SectionName)"), r.sectionName)) return e;
  if (kind != 'M' && fileVersion_ >= 6) {
    // The overwrite flag stays as text and must be exactly FALSE, TRUE or ON_VS_CHANGE; M records
    // and files before version 6 have none, so it stays empty.
    if (auto e = Field(QStringLiteral("Unexpected EOF (after VersionNumber)"), r.overwriteExisting)) return e;
    const QString& flag = r.overwriteExisting;
    if (flag != QLatin1String("FALSE") && flag != QLatin1String("TRUE") && flag != QLatin1String("ON_VS_CHANGE"))
      return QStringLiteral("Invalid OverwriteExisting Flag: ") + flag;
  }
  if (kind != 'N') {
    if (auto e = NumberField(QStringLiteral("Unexpected EOF (after VersionNumber)"),
                             QStringLiteral("Non-numeric version number"), r.versionNumber))
      return e;
  }
  if (auto e = NumberField(QStringLiteral("Unexpected EOF (after WhichChip)"), QStringLiteral("Non-numeric Chip Number"),
                           r.whichChip))
    return e;
  // Chip numbers are 1-based, as the backup writer's c + 1 shows; no upper limit is checked here.
  if (r.whichChip < 1) return QStringLiteral("Chip number less than 1");

  if (kind == 'N') {
    // N records carry one number for each slot of values, each a 16-bit word, and no block fields.
    for (int& value : r.values) {
      if (auto e = NumberField(QStringLiteral("Unexpected EOF"),
                               QStringLiteral("Non-numeric data in non-standard data map entry data"), value))
        return e;
      if (value < 0 || value > kMaxWord) return QStringLiteral("Non-standard data map entry data must be 0-65535");
    }
    return std::nullopt;
  }
  if (auto e = NumberField(QStringLiteral("Unexpected EOF (after StartingBlock)"),
                           QStringLiteral("Non-numeric starting block"), r.startingBlock))
    return e;
  if (r.startingBlock < 0 || r.startingBlock > kMaxWord) return QStringLiteral("Starting block not 0-65535");
  if (auto e = NumberField(QStringLiteral("UnexpectedEOF (after Number of Blocks)"),
                           QStringLiteral("Non-numeric number of blocks"), r.numberOfBlocks))
    return e;
  if (r.numberOfBlocks < 0 || r.numberOfBlocks > kMaxWord) return QStringLiteral("Number of blocks not 0-65535");
  if (kind == 'M') {
    QString line;
    if (auto e = Field(QStringLiteral("Unexpected EOF (after \"M\")"), line)) return e;
    // A keep-whole line that is not a number falls back to 1 instead of failing the record, though
    // the line itself must be present.
    r.keepWhole = ParsePackageNumber(line).value_or(1);
  }
  return std::nullopt;
}

// Accepts exactly kHexLineDigits hex characters after trimming and stores them upper-cased, so
// later steps need not care how the file cased them; after an error the contents of hex are not
// meaningful.
std::optional<QString> PackageReader::ReadHexLine(QByteArray& hex) {
  if (in_.AtEnd()) return QStringLiteral("Unexpected EOF (after \"W\")");
  const QByteArrayView line = in_.ReadPackageBytes();
  if (line.size() != kHexLineDigits) return QStringLiteral("Hex line length not 128");
  hex.resize(kHexLineDigits);
  char* to = hex.data();
  for (qsizetype i = 0; i < kHexLineDigits; ++i) {
    const char c = line[i];
    if (!IsHexDigit(c)) return QStringLiteral("Invalid hex digit(s)");
    // Among hex digits only the lower-case letters lie at or above 'a', so subtracting the case
    // distance turns 'f' into 'F' and leaves digits and capitals alone.
    to[i] = c >= 'a' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
  return std::nullopt;
}

// Moves pos_ past lines that hold only blanks and a CR or CRLF. A line with other text is left
// untouched, with pos_ still on its leading blanks so that ReadPackageBytes trims them. Trailing
// blanks at the very end are consumed, so AtEnd turns true.
void PackageLineReader::SkipEmptyLines() {
  for (;;) {
    qsizetype p = pos_;
    while (p < content_.size() && IsBlank(content_[p])) ++p;
    if (p < content_.size() && content_[p] == '\r') {
      ++p;
      if (p < content_.size() && content_[p] == '\n') ++p;
      pos_ = p;
      continue;
    }
    if (p >= content_.size()) pos_ = p;
    return;
  }
}

bool PackageLineReader::AtEnd() {
  SkipEmptyLines();
  return pos_ >= content_.size();
}

QByteArrayView PackageLineReader::ReadPackageBytes() {
  SkipEmptyLines();
  // Only CR ends a line; a bare LF stays inside it, which is what lets ReadFileVersion recognise a
  // file that lost its CRs.
  qsizetype end = content_.indexOf('\r', pos_);
  if (end < 0) end = content_.size();
  qsizetype first = pos_;
  qsizetype last = end;
  while (first < last && IsBlank(content_[first])) ++first;
  while (last > first && IsBlank(content_[last - 1])) --last;
  // Steps over the CR and at most one LF after it, so both CRLF and lone CR endings work.
  pos_ = end;
  if (pos_ < content_.size()) {
    ++pos_;
    if (pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
  }
  // The view points into content_ and is valid only while that buffer is unchanged.
  return QByteArrayView(content_.constData() + first, last - first);
}

QString PackageLineReader::ReadPackageLine() {
  const QByteArrayView line = ReadPackageBytes();
  // Latin-1 maps each byte to one character, so any byte sequence converts without loss or
  // failure.
  return QString::fromLatin1(line.data(), line.size());
}

// Writes the header at once, gated like the reader: version 8 adds the product ID and version 4
// the type line, so a version 3 file gets only its version line.
PackageWriter::PackageWriter(int fileVersion, int productId, const QString& typeLine, bool lowerCaseHex)
    : fileVersion_(fileVersion), lowerCaseHex_(lowerCaseHex) {
  Number(fileVersion);
  if (fileVersion >= 8) Number(productId);
  if (fileVersion >= 4) Text(typeLine);
}

void PackageWriter::Number(int value) {
  content_ += NumberLine(value).toLatin1();
  content_ += "\r\n";
}

// Characters outside Latin-1 do not survive toLatin1, so text written here reads back unchanged
// only if it is Latin-1.
void PackageWriter::Text(const QString& text) {
  content_ += text.toLatin1();
  content_ += "\r\n";
}

// Only W records get hex lines; M and N records are written as their fields alone, whatever
// hexLines holds.
void PackageWriter::Add(const PackageRecord& record) {
  BeginRecord(record);
  if (record.marker != 'W') return;
  for (const QByteArray& hex : record.hexLines) HexLine(hex);
}

// Mirrors RecordFields field for field, so a change to either must be made to the other, gated on
// the same file versions.
void PackageWriter::BeginRecord(const PackageRecord& record) {
  Text(QString(QLatin1Char(record.marker)));
  Number(record.sectionId);
  if (fileVersion_ >= 13) Number(record.loadWithSectionId);
  // Readers skip blank lines, so a blank name would shift every later field;
  // the type's number stands in for it.
  Text(record.sectionName.trimmed().isEmpty() ? QString::number(record.sectionId) : record.sectionName);
  if (record.marker != 'M' && fileVersion_ >= 6) Text(record.overwriteExisting);
  if (record.marker != 'N') Number(record.versionNumber);
  Number(record.whichChip);
  if (record.marker == 'N') {
    for (int value : record.values) Number(value);
    return;
  }
  Number(record.startingBlock);
  Number(record.numberOfBlocks);
  if (record.marker == 'M') Number(record.keepWhole);
}

void PackageWriter::HexLine(const QByteArray& hex) {
  // Lines take the case the writer was built with; the reader upper-cases them either way, so both
  // cases read back the same.
  content_ += lowerCaseHex_ ? hex.toLower() : hex.toUpper();
  content_ += "\r\n";
}

bool PackageWriter::Save(const QString& path, QString* error) const {
  return WriteFileAtomically(path, content_, error);
}

namespace {

// SHA-256 gives 32 bytes, written out as 64 hex digits.
constexpr qsizetype kDigestDigits = 64;

// toHex gives lower case, the case ParseChecksumLine turns entry digests into before they are
// compared.
QByteArray Sha256Hex(const QByteArray& content) {
  return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

// A name with a backslash or a line break is written escaped and the line
// marked with a leading backslash, as sha256sum does.
QByteArray ChecksumLine(const QByteArray& digest, const QByteArray& name) {
  QByteArray escaped = name;
  const bool escape = name.contains('\\') || name.contains('\n') || name.contains('\r');
  if (escape) escaped.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
  // Two spaces between digest and name are sha256sum's text-mode form; the name "a\b" becomes the
  // line "\<digest>  a\\b".
  return (escape ? QByteArray("\\") : QByteArray()) + digest + "  " + escaped + "\n";
}

}  // namespace

// Appends ".sha256" to the full path, so "x.pkg" gets "x.pkg.sha256".
QString ChecksumFileName(const QString& packagePath) { return packagePath + QStringLiteral(".sha256"); }

// Only the package's file name goes into the line, so the checksum file matches only while it
// stays in the same folder as the package.
bool WriteChecksumFile(const QString& packagePath, const QByteArray& content, QString* error) {
  return WriteFileAtomically(ChecksumFileName(packagePath),
                             ChecksumLine(Sha256Hex(content), QFile::encodeName(QFileInfo(packagePath).fileName())),
                             error);
}

namespace {

// A checksum list larger than this is not one written beside a package.
constexpr qint64 kMaxChecksumFileBytes = 1 << 20;

struct ChecksumEntry {
  QByteArray digest;  // lower case
  QByteArray name;
};

bool AllHex(const QByteArray& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsHexDigit(c); });
}

// Undoes ChecksumLine's escaping: "\n" and "\r" become line breaks, any other escaped character
// stands for itself (so "\\" gives "\"), and a lone trailing backslash is kept.
QByteArray Unescaped(const QByteArray& name) {
  QByteArray out;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name[i] != '\\' || i + 1 == name.size()) {
      out += name[i];
      continue;
    }
    const char next = name[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// One line as "sha256sum -c" reads it: "DIGEST  NAME" (text), "DIGEST *NAME"
// (binary), a single blank or a tab after the digest, or the tagged form
// "SHA256 (NAME) = DIGEST"; leading blanks, a trailing CR, and a leading
// backslash that marks an escaped name. Nothing for another line.
std::optional<ChecksumEntry> ParseChecksumLine(QByteArray line) {
  if (line.endsWith('\r')) line.chop(1);
  qsizetype i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool escaped = i < line.size() && line[i] == '\\';
  if (escaped) ++i;
  QByteArray rest = line.mid(i);
  ChecksumEntry entry;
  // Tagged form, as in "SHA256 (a.pkg) = <digest>"; the last ')' closes the name, so a name
  // holding parentheses still parses.
  if (rest.startsWith("SHA256")) {
    rest = rest.mid(6);
    if (rest.startsWith(' ')) rest = rest.mid(1);
    const qsizetype close = rest.lastIndexOf(')');
    if (!rest.startsWith('(') || close < 1) return std::nullopt;
    entry.name = rest.mid(1, close - 1);
    rest = rest.mid(close + 1);
    if (rest.startsWith(' ')) rest = rest.mid(1);
    if (!rest.startsWith('=')) return std::nullopt;
    rest = rest.mid(1);
    if (rest.startsWith(' ')) rest = rest.mid(1);
    entry.digest = rest;
  } else {
    // Untagged form: the first 64 characters are the digest, then one blank, then an optional ' '
    // (text) or '*' (binary) before the name.
    entry.digest = rest.left(kDigestDigits);
    rest = rest.mid(kDigestDigits);
    if (rest.isEmpty() || !IsBlank(rest[0])) return std::nullopt;
    rest = rest.mid(1);
    if (rest.startsWith(' ') || rest.startsWith('*')) rest = rest.mid(1);
    entry.name = rest;
  }
  // A short digest, a non-hex character or an empty name drops the line; a 63-digit digest, for
  // example, pulls the blank into the digest and fails AllHex.
  if (entry.digest.size() != kDigestDigits || !AllHex(entry.digest) || entry.name.isEmpty()) return std::nullopt;
  entry.digest = entry.digest.toLower();
  if (escaped) entry.name = Unescaped(entry.name);
  return entry;
}

// The checksum file beside path, if there is one, checked against content.
std::optional<QString> CheckOneChecksumFile(const QString& path, const QByteArray& content) {
  // Returns nothing when there is no checksum file, or when the first entry naming path has a
  // matching digest; every other outcome is a refusal text.
  const QString checksumName = ChecksumFileName(path);
  const QFileInfo info(checksumName);
  // A dangling link does not exist but still counts as a checksum file being present, and is then
  // refused as not a regular file.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  const QString shown = info.fileName();
  const QString cannotShow =
      QStringLiteral(", so it cannot vouch for this file. The file itself may be unchanged: put its own checksum file "
                     "beside it, or remove this one.");
  const auto unreadable = [&](const QString& why) {
    return QStringLiteral("The checksum file ") + shown + QStringLiteral(" beside this file cannot be read (") + why +
           QLatin1Char(')') + cannotShow;
  };
  // A pipe or a device would block the read, or never end it.
  if (!info.isFile()) return unreadable(QStringLiteral("it is not a regular file"));
  // The size is checked before opening and the read is capped as well, so a file that grows in
  // between still yields at most kMaxChecksumFileBytes.
  if (info.size() > kMaxChecksumFileBytes) return unreadable(QStringLiteral("it is too large to be one"));
  QFile file(checksumName);
  if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString());
  const QByteArray text = file.read(kMaxChecksumFileBytes);
  if (file.error() != QFileDevice::NoError) return unreadable(file.errorString());

  // Names are taken from the checksum file's folder, as sha256sum -c run
  // there takes them.
  const QString folder = info.absolutePath();
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QByteArray otherName;
  bool anyEntry = false;
  // Blank lines and # comment lines are skipped, and lines in no known form are ignored rather
  // than refused.
  for (const QByteArray& line : text.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
    const std::optional<ChecksumEntry> entry = ParseChecksumLine(line);
    if (!entry) continue;
    anyEntry = true;
    // Names are resolved against the checksum file's folder and cleaned, so "./a.pkg" and
    // "sub/../a.pkg" both match a.pkg beside it.
    const QString named = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(entry->name)));
    if (named != target) {
      // Only the first entry for another file is remembered, to be named in the message.
      if (otherName.isEmpty()) otherName = entry->name;
      continue;
    }
    // The first entry naming this file decides: a matching digest accepts, a different one
    // refuses, and later entries are not looked at.
    if (entry->digest == Sha256Hex(content)) return std::nullopt;
    return QStringLiteral("This file has been changed or cut since it was written: its content does not match its "
                          "checksum file ") + shown + QLatin1Char('.');
  }
  // When there are entries but none of them names this file, the refusal names the first other
  // file seen.
  if (!anyEntry)
    return unreadable(text.trimmed().isEmpty() ? QStringLiteral("it is empty")
                                               : QStringLiteral("it holds no line in the form sha256sum reads"));
  return QStringLiteral("The checksum file ") + shown + QStringLiteral(" beside this file names another file (") +
         QString::fromLocal8Bit(otherName) + QStringLiteral("), not this one") + cannotShow;
}

}  // namespace

// A refusal from the checksum file beside the given path is returned at once; only when that file
// is absent or matches is the one beside the resolved real path checked.
std::optional<QString> CheckChecksumFile(const QString& packagePath, const QByteArray& content) {
  if (auto refusal = CheckOneChecksumFile(packagePath, content)) return refusal;
  // A package reached through a link is checked beside its real file too:
  // that is where the program or the user wrote its checksum.
  const QString real = QFileInfo(packagePath).canonicalFilePath();
  // canonicalFilePath is empty when the file does not exist, and equals the cleaned absolute path
  // when no link is involved; either way there is nothing more to check.
  if (real.isEmpty() || real == QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath())) return std::nullopt;
  return CheckOneChecksumFile(real, content);
}

}  // namespace orvane
