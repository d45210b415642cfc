// The serial ports of this computer as the program numbers them: every port
// map entry, the standard ports that exist, and the adapters that have no
// number yet; with what a user needs to know to use each one.
#pragma once

#include <QString>
#include <vector>

namespace orvane {

class PortMap;

struct SerialPortEntry {
  int number = 0;       // 1 to 99; 0 for a device the port map does not number
  QString devicePath;   // as the map gives it (or the standard device of the number)
  QString byIdName;     // the stable name under /dev/serial/by-id, if any
  QString adapter;      // a USB adapter's vendor, product and serial number, if any
  bool exists = false;
  bool mayOpen = false;  // this user has read and write access
  QString advice;        // what to do when the user may not open it
  QString heldBy;        // the programs that have it open, if any can be seen
  bool neverSearch = false;  // the port map keeps the search off it
};

std::vector<SerialPortEntry> ListSerialPorts(const PortMap& map);

// How to get access to a device this user may not open: the group to join
// and the command that does it; empty when the user may open it.
QString PortPermissionAdvice(const QString& devicePath);
// The group whose members may open the device ("dialout" when it cannot be told).
QString DeviceGroup(const QString& devicePath);
// The advice above for a device of that group.
QString JoinGroupAdvice(const QString& group);

// The processes that have the device (its canonical path) open, as
// "name (process N)" joined by commas: all of them for root, this user's
// otherwise (others' are not visible); empty when none can be seen.
QString PortHolders(const QString& canonicalPath);

// Whether the device is a serial port (a terminal device): /dev/null or a
// file is not. A device this user may not open, or that another program
// holds, cannot be asked and counts as one.
bool IsSerialDevice(const QString& devicePath);

// One line per port, for a terminal or a list box.
QString DescribeSerialPort(const SerialPortEntry& entry);

// The name a device is best numbered under: its stable /dev/serial/by-id
// name when it has one (it keeps its number when replugged), else its path.
QString NamingPath(const SerialPortEntry& entry);

}  // namespace orvane
