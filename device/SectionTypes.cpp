/*
 * Reads the two section-type tables as number=text lines. LoadNames replaces the whole list only
 * when its file opens; the new entries all start unmovable. LoadMovable then flags entries that
 * are already loaded, so it must run after LoadNames, and ids that appear only in the movable
 * table are ignored.
 */
#include "device/SectionTypes.h"

#include <QFile>
#include <QTextStream>
#include <functional>

namespace orvane {

namespace {

// Calls visit(id, text after "=") for every line of the form number=text;
// lines without "=" or with a non-numeric number are passed over.
QString ForEachEntry(const QString& path, const std::function<void(int, const QString&)>& visit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return QStringLiteral("File \"") + path + QStringLiteral("\" not found!");
  QTextStream in(&file);
  // Latin-1 maps each byte to one character, so no line is rejected for its encoding.
  in.setEncoding(QStringConverter::Latin1);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    bool numeric = false;
    const int id = line.left(eq).trimmed().toInt(&numeric);
    // Keeps ids in the signed 16-bit range; 40000, for example, is skipped.
    if (!numeric || id < -32768 || id > 32767) continue;
    visit(id, line.mid(eq + 1));
  }
  return kLoadSuccess;
}

}  // namespace

QString SectionTypes::LoadNames(const QString& path) {
  QVector<Entry> loaded;
  const QString result = ForEachEntry(path, [&loaded](int id, const QString& name) { loaded.append({name, id}); });
  if (result == kLoadSuccess) entries_ = loaded;
  return result;
}

QString SectionTypes::LoadMovable(const QString& path) {
  // Cleared before the file is opened, so a failed open leaves no type movable.
  for (Entry& e : entries_) e.movable = false;
  return ForEachEntry(path, [this](int id, const QString&) {
    for (Entry& e : entries_)
      if (e.id == id) e.movable = true;
  });
}

// When a type appears twice, the earlier entry in the file gives the name.
QString SectionTypes::Name(int type) const {
  for (const Entry& e : entries_)
    if (e.id == type) return e.name;
  return QStringLiteral("Unknown");
}

bool SectionTypes::IsMovable(int type) const {
  for (const Entry& e : entries_)
    if (e.id == type && e.movable) return true;
  return false;
}

}  // namespace orvane
