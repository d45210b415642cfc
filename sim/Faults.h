// Faults the simulator can be told to make, when they strike, and how often
// they struck. Switched on from the command line ("--fault nak:every=3") or
// directly by tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace orvane::sim {

enum class FaultKind {
  Nak,             // the packet is refused
  MissingAck,      // carried out, but no acknowledgement follows
  CorruptCrc,      // the reply packet's CRC is wrong
  DropByte,        // one byte of the answer is lost on the line
  DuplicateByte,   // one byte of the answer arrives twice
  ErrorPacket,     // an "E" packet instead of the answer ("INIT": before it)
  InvalidControl,  // an unknown control code precedes the answer
  SilentChip,      // the addressed chip does not answer at all
  PowerLoss,       // power fails in the middle of writing a block
  SlowWrite,       // writing a block takes long before it is acknowledged
  BadWrite,        // a write is acknowledged, but the flash keeps other bytes
};
// BadWrite stays the last kind.
constexpr int kFaultKindCount = static_cast<int>(FaultKind::BadWrite) + 1;

enum class FaultTrigger {
  Always,
  FirstAttempt,  // the first sending of a packet, not its repetitions
  EveryNth,      // the Nth, 2Nth, ... packet the rule applies to
  Random,        // with a probability, from a seeded generator
};

struct FaultRule {
  FaultKind kind = FaultKind::Nak;
  FaultTrigger trigger = FaultTrigger::Always;
  int every = 1;
  double probability = 0.5;
  uint32_t seed = 1;
  int limit = 0;  // strikes at most this often; 0 = no limit
  int from = 1;   // leaves the packets before the from-th it applies to alone
  // Which packets the rule applies to; -1 = any.
  int packetKind = -1;
  int device = -1;  // 0 = the instrument on the line, k = k-th bus device
  int chip = -1;
  int block = -1;
  QByteArray errorCode = "SPKT";  // ErrorPacket
  int delayMs = 1500;             // SlowWrite
};

// What the simulator knows about a received packet when it asks for faults.
struct PacketFacts {
  int kind = 0;
  int device = 0;
  int chip = 0;
  int block = -1;  // for "R" and "W"
  int attempt = 1;
  bool hasReply = false;  // a reply packet would be sent
};

class FaultSet {
 public:
  using Strikes = std::array<const FaultRule*, kFaultKindCount>;

  void Add(const FaultRule& rule);
  void Clear();
  bool Empty() const { return rules_.empty(); }

  // The rules that strike this packet, one per kind at most. A fault that
  // replaces the answer (power loss, silent chip, NAK, an error packet)
  // excludes the others, which then do not count either.
  Strikes Evaluate(const PacketFacts& facts);
  int Count(FaultKind kind) const { return counts_[static_cast<int>(kind)]; }

 private:
  struct Active {
    FaultRule rule;
    std::mt19937 random;
    int matched = 0;
    int struck = 0;
  };
  bool TryStrike(Active& active, const PacketFacts& facts);

  std::vector<Active> rules_;
  std::array<int, kFaultKindCount> counts_{};
};

// "nak", "missing-ack", ... as used on the command line.
QString FaultKindName(FaultKind kind);

// KIND[:OPTION,...] with the options first, every=N, random=P, seed=S,
// limit=N, from=N, packet=Q|R|W|D|X|EOT, device=N, chip=N, block=N,
// code=XXXX, delay=MS.
bool ParseFaultRule(const QString& text, FaultRule& rule, QString& error);
QString FaultRuleHelp();

}  // namespace orvane::sim
