// The port map: the stable numbers 1 to 99 under which the program and its
// users know serial ports, each standing for a device path. Kept in the data
// folder as "CommPorts.ini", one "number=path" line per entry, and one
// "NeverSearch=3,12" line for the ports the search passes over.
#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <functional>

namespace orvane {

class PortMap {
 public:
  static constexpr int kFirstPort = 1;
  static constexpr int kLastPort = 99;
  // A number outside 1 to 99 (an old or hand-edited settings file) becomes
  // 99: the search steps through the numbers in a circle that closes only on
  // one of them, and from 99 it starts at 1, as with no number stored.
  static constexpr int InRange(int n) { return n >= kFirstPort && n <= kLastPort ? n : kLastPort; }

  // dataFolder + "CommPorts.ini".
  static QString FilePath(const QString& dataFolder);

  // A missing file is an empty map. Lines that are not "number=absolute path"
  // with a number 1 to 99 are passed over. False (with the reason) only when
  // an existing file cannot be read.
  bool Load(const QString& path, QString* error = nullptr);
  // Written under a temporary name and renamed, so a reader never sees half.
  bool Save(const QString& path, QString* error = nullptr) const;

  // Loads the map of the data folder, lets edit change it and saves it, all
  // under the map's lock, so that two programs editing at once (the
  // simulator, the command line) never undo each other's change. False with
  // the reason when the folder, the lock or the file fails.
  static bool Edit(const QString& dataFolder, const std::function<void(PortMap&)>& edit, QString& error);

  // False for a number outside 1 to 99 or a path that is not absolute.
  bool Set(int number, const QString& devicePath);
  void Remove(int number);

  // The stored path, empty when the number has no entry.
  QString Entry(int number) const;
  // The device to open for a number: its entry, else /dev/ttyS<number - 1>.
  QString DevicePath(int number) const;
  const QMap<int, QString>& Entries() const { return entries_; }

  // A port the search for an instrument never opens of its own accord: a
  // device that is no instrument (a GPS, a board that resets when its port
  // opens). A held port, and the port a connection is asked to start on,
  // are still used. Older programs pass the line over.
  bool NeverSearch(int number) const { return neverSearch_.contains(number); }
  // False for a number outside 1 to 99.
  bool SetNeverSearch(int number, bool never);

 private:
  QMap<int, QString> entries_;
  QSet<int> neverSearch_;
};

}  // namespace orvane
