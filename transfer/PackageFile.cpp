#include "transfer/PackageFile.h"

#include "platform/AtomicFile.h"
#include "shell/Settings.h"

namespace orvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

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

QString PackageLineReader::ReadPackageLine() {
  SkipEmptyLines();
  qsizetype end = content_.indexOf('\r', pos_);
  if (end < 0) end = content_.size();
  qsizetype first = pos_;
  qsizetype last = end;
  while (first < last && IsBlank(content_[first])) ++first;
  while (last > first && IsBlank(content_[last - 1])) --last;
  const QString line = QString::fromLatin1(content_.constData() + first, last - first);
  pos_ = end;
  if (pos_ < content_.size()) {
    ++pos_;
    if (pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
  }
  return line;
}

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

void PackageWriter::Text(const QString& text) {
  content_ += text.toLatin1();
  content_ += "\r\n";
}

void PackageWriter::Add(const PackageRecord& record) {
  BeginRecord(record);
  if (record.marker != 'W') return;
  for (const QByteArray& hex : record.hexLines) HexLine(hex);
}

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
  content_ += lowerCaseHex_ ? hex.toLower() : hex.toUpper();
  content_ += "\r\n";
}

bool PackageWriter::Save(const QString& path, QString* error) const {
  return WriteFileAtomically(path, content_, error);
}

}  // namespace orvane
