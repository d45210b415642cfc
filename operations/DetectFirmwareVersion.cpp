/*
 * Detects the connected instrument and reports it. The code connects anew, then connects to and
 * disconnects from each device on the bus in turn, stopping at the first one that fails. If there
 * are any bus devices, it reconnects to index 0. Finally it writes the datamap report or shows the
 * version text. It returns false if the first connection fails or the report cannot be written.
 */
#include "operations/DetectFirmwareVersion.h"

#include "link/Connection.h"
#include "link/SafeMsgBox.h"
#include "link/VersionTexts.h"
#include "platform/AtomicFile.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"

namespace orvane {

bool DetectFirmwareVersion(Program& program) {
  LinkState& link = program.link;
  if (!Connect(program, {.newConnection = true, .reporting = true})) return false;
  const int devices = BusDeviceCount(link);
  // The instrument's type and serial are captured before the loop connects to other bus devices.
  const int instrumentType = link.learned.instrumentProductType;
  const int instrumentSerial = link.learned.instrumentSerial;
  bool allConnected = true;
  for (int i = 1; i <= devices && allConnected; ++i) {
    link.targetQbxIndex = i;
    allConnected = Connect(program, {.reporting = true});
    if (allConnected) Disconnect(program, false, false);
  }
  if (devices > 0) {
    link.targetQbxIndex = 0;
    Connect(program, {});
  }
  Disconnect(program, true, false);
  if (program.settings.showDatamapReport) {
    // The report file is named after the instrument's serial, for example datamap_1234.txt, inside
    // the data folder.
    const QString path = program.dataFolder + QStringLiteral("datamap_") + QString::number(instrumentSerial) +
                         QStringLiteral(".txt");
    QString error;
    if (!WriteFileAtomically(path, (program.datamapReport + kNewLine + kNewLine).toLatin1(), &error)) {
      SafeMsgBox(program, QStringLiteral("The datamap report could not be written to ") + path + QStringLiteral(": ") + error,
                 Mb::IconError, QStringLiteral("Datamap Report"));
      return false;
    }
    // Recorded in the service trail so that RunInstrumentAction can list the written file.
    program.trail.File(path);
    program.ui.OpenTextFile(path);
  } else {
    SafeMsgBox(program, program.versionText, Mb::Ok, ProductName(instrumentType) + QStringLiteral(" Detected"));
  }
  return true;
}

}  // namespace orvane
