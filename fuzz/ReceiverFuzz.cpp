// Bytes of any kind from an instrument in the loader conversation. The first
// byte says what the program is waiting for and from which chip; the rest
// goes to the packet receiver one byte at a time.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "FuzzProgram.h"
#include "link/Receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  orvane::Program& program = orvane::fuzz::TheProgram();
  // An abort archives the debug log: keep its copies out of the working folder.
  static QTemporaryDir logFolder;
  program.log.SetFolder(logFolder.path() + QLatin1Char('/'));

  orvane::LinkState& link = program.link;
  link = orvane::LinkState{};
  const uint8_t how = data[0];
  link.loaderMode = true;
  link.Current().receiving = true;
  link.awaitingAck = true;
  link.Current().awaitingChipInfo = how & 1;
  link.Current().awaitingBlock = how & 2;
  link.Current().awaitingQbxInfo = how & 4;
  link.quietProbe = how & 8;
  link.optionalChip[4] = true;
  link.qbxDeviceCount = how & 16 ? orvane::kBusConfiguring : 20;
  link.Current().bytes[0] = (how & 4) ? 'D' : (how & 2) ? 'R' : 'Q';
  link.Current().bytes[1] = static_cast<uint8_t>((how >> 5) % 7);
  link.Current().bytes[2] = (how & 4) ? 16 : 0;
  for (size_t i = 1; i < size; ++i) orvane::ReceiveByte(program, data[i]);
  return 0;
}
