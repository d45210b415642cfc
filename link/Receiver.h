// The packet receiver: rebuilds packets from the byte stream of the loader
// conversation and updates the link's tables from them.
#pragma once

#include <QString>
#include <cstdint>

namespace orvane {

class Program;

void ReceiveByte(Program& program, uint8_t byte);
bool PacketCrcValid(const Program& program);

// "Port #1": how link lines name the port.
QString PortPrefix();

}  // namespace orvane
