// Faults: every kind does what it says and is counted; triggers and filters
// pick the packets; the command-line form reads into the same rules.
#include <gtest/gtest.h>

#include <functional>

#include "SimTestClient.h"

namespace orvane::sim::test {
namespace {

// Pairs each fault kind with a packet that lets it strike and a check of the exchange that
// results. The check also gets the rig, so it can look at flash and mode.
struct FaultCase {
  FaultKind kind;
  QByteArray packet;
  std::function<void(const Exchange&, SimRig&)> check;
};

// A full block of 'n' bytes used as the write payload. Against it, a write that was cut short or
// altered shows.
const QByteArray kBlock(kBlockBytes, 'n');

std::vector<FaultCase> FaultCases() {
  // True when the exchange held a 'B' packet.
  auto validBlock = [](const Exchange& x) { return !x.Packet('B').isEmpty(); };
  return {
      {FaultKind::Nak, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // Nak refuses the packet outright, so nothing is sent back.
         EXPECT_TRUE(x.nak);
         EXPECT_TRUE(x.packets.empty());
       }},
      {FaultKind::MissingAck, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // MissingAck still delivers the block but holds back its ACK, so the client times out.
         EXPECT_TRUE(validBlock(x));
         EXPECT_TRUE(x.timedOut);
       }},
      {FaultKind::CorruptCrc, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // CorruptCrc sends the one answer packet with a CRC that fails, and the ACK still
         // follows.
         ASSERT_EQ(x.packets.size(), 1u);
         EXPECT_FALSE(PacketCrcValid(x.packets[0]));
         EXPECT_TRUE(x.ack);
       }},
      {FaultKind::DropByte, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // DropByte loses a byte, so no block can be read, yet the ACK still comes.
         EXPECT_FALSE(validBlock(x));
         EXPECT_TRUE(x.ack);
       }},
      {FaultKind::DuplicateByte, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // DuplicateByte keeps a single packet but spoils it as a block.
         EXPECT_FALSE(validBlock(x));
         EXPECT_EQ(x.packets.size(), 1u);
       }},
      {FaultKind::ErrorPacket, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // With no code set in the rule, ErrorPacket sends "SPKT" in place of the answer, and the
         // client then times out.
         EXPECT_EQ(x.ErrorCode(), "SPKT");
         EXPECT_FALSE(validBlock(x));
         EXPECT_TRUE(x.timedOut);
       }},
      {FaultKind::InvalidControl, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // InvalidControl adds a '?' control byte while the block still arrives intact.
         EXPECT_EQ(x.controls, std::vector<uint8_t>{'?'});
         EXPECT_TRUE(validBlock(x));
       }},
      {FaultKind::SilentChip, SimTestClient::Read(0, 1),
       [=](const Exchange& x, SimRig&) {
         // SilentChip sends no byte at all.
         EXPECT_EQ(x.rawBytes, 0);
         EXPECT_TRUE(x.timedOut);
       }},
      {FaultKind::PowerLoss, SimTestClient::Write(1, 40, kBlock),
       [=](const Exchange& x, SimRig& rig) {
         // PowerLoss keeps only the first 32 bytes of the write. The unit is then Off and comes
         // back to Run after powerOffMs.
         EXPECT_TRUE(x.timedOut);
         const QByteArray block = rig.sim->ReadFlash(0, 1, 40);
         EXPECT_EQ(block.left(32), kBlock.left(32));
         EXPECT_NE(block.mid(32), kBlock.mid(32));
         EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Simulator::Mode::Off);
         rig.clock.SleepMs(TestOptions().powerOffMs);
         EXPECT_EQ(rig.sim->CurrentMode(rig.NowUs()), Simulator::Mode::Run);
       }},
      {FaultKind::SlowWrite, SimTestClient::Write(1, 40, kBlock),
       [=](const Exchange& x, SimRig& rig) {
         // 1500 ms is longer than the program's wait: the ACK comes late.
         EXPECT_TRUE(x.timedOut);
         // SlowWrite still writes the whole block, and its late ACK arrives within a further 400
         // ms.
         EXPECT_EQ(rig.sim->ReadFlash(0, 1, 40), kBlock);
         EXPECT_TRUE(rig.client.Await(400).ack);
       }},
      {FaultKind::BadWrite, SimTestClient::Write(1, 40, kBlock),
       [=](const Exchange& x, SimRig& rig) {
         // BadWrite acknowledges the write but spoils its first 8 bytes.
         EXPECT_TRUE(x.ack);
         const QByteArray block = rig.sim->ReadFlash(0, 1, 40);
         EXPECT_NE(block.left(8), kBlock.left(8));
         EXPECT_EQ(block.mid(8), kBlock.mid(8));
       }},
  };
}

TEST(SimFaults, EveryKindStrikesAndIsCounted) {
  const std::vector<FaultCase> cases = FaultCases();
  // Ties the case list to the enum, so a kind added without a case fails here.
  ASSERT_EQ(cases.size(), static_cast<size_t>(kFaultKindCount)) << "a new fault kind needs its case here";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(FaultKindName(c.kind).toStdString());
    SimRig rig(QStringLiteral("efis-r4"));
    ASSERT_TRUE(rig.Wake());
    FaultRule rule;
    rule.kind = c.kind;
    // limit=1 lets the rule strike once. That lets the test check the exchange after it as well.
    rule.limit = 1;
    rig.sim->AddFault(rule);
    c.check(rig.Send(c.packet), rig);
    // The kind under test is counted exactly once, and every other kind is counted zero times.
    EXPECT_EQ(rig.sim->FaultCount(c.kind), 1);
    for (int other = 0; other < kFaultKindCount; ++other) {
      if (other != static_cast<int>(c.kind)) {
        EXPECT_EQ(rig.sim->FaultCount(static_cast<FaultKind>(other)), 0);
      }
    }
    // With its one strike spent, the fault leaves the next exchange alone.
    if (rig.sim->CurrentMode(rig.NowUs()) == Simulator::Mode::Run) {
      ASSERT_TRUE(rig.Wake());
    }
    // Cancel clears what the faulted exchange left in the client before the check read.
    rig.client.Cancel();
    // This reads block 2 rather than block 1, so the answer is a new read and not a repeat.
    EXPECT_FALSE(rig.Send(SimTestClient::Read(0, 2)).Packet('B').isEmpty());
  }
}

TEST(SimFaults, InitErrorPacketPrecedesTheNormalAnswer) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  FaultRule rule;
  rule.kind = FaultKind::ErrorPacket;
  // This rule sets no limit and no trigger. The INIT error is sent before the normal 'C' answer
  // rather than in its place.
  rule.errorCode = "INIT";
  rig.sim->AddFault(rule);
  const Exchange x = rig.Send(SimTestClient::Query(0));
  ASSERT_EQ(x.packets.size(), 2u);
  EXPECT_EQ(x.ErrorCode(), "INIT");
  EXPECT_EQ(x.packets[1][0], 'C');
  EXPECT_TRUE(x.ack);
}

TEST(SimFaults, AnswerReplacingFaultExcludesTheOthers) {
  SimRig rig(QStringLiteral("efis-r4"));
  ASSERT_TRUE(rig.Wake());
  FaultRule corrupt;
  corrupt.kind = FaultKind::CorruptCrc;
  FaultRule nak;
  nak.kind = FaultKind::Nak;
  rig.sim->AddFault(corrupt);
  rig.sim->AddFault(nak);
  // Nak wins even though CorruptCrc was added first. Only the fault that struck is counted.
  EXPECT_TRUE(rig.Send(SimTestClient::Query(0)).nak);
  EXPECT_EQ(rig.sim->FaultCount(FaultKind::Nak), 1);
  EXPECT_EQ(rig.sim->FaultCount(FaultKind::CorruptCrc), 0);
}

// Which of packets 1..n were refused, for a NAK rule.
QString NakPattern(const FaultRule& base, int n, const std::function<QByteArray(int)>& packetFor) {
  SimRig rig(QStringLiteral("efis-r4"));
  EXPECT_TRUE(rig.Wake());
  // Copies the caller's trigger and limit settings and forces only the kind to Nak.
  FaultRule rule = base;
  rule.kind = FaultKind::Nak;
  rig.sim->AddFault(rule);
  QString pattern;
  for (int i = 0; i < n; ++i) {
    const Exchange x = rig.Send(packetFor(i));
    // 'N' marks a refused packet and '.' one that passed, in sending order.
    pattern += x.nak ? QLatin1Char('N') : QLatin1Char('.');
    // After a NAK the client is cancelled, so the next packet starts clean.
    if (x.nak) rig.client.Cancel();
  }
  return pattern;
}

TEST(SimFaults, TriggersPickThePackets) {
  auto distinct = [](int i) { return SimTestClient::Read(0, i); };
  FaultRule every;
  every.trigger = FaultTrigger::EveryNth;
  every.every = 3;
  // With every=3, packets 3 and 6 of 7 strike. Adding limit=1 stops the rule after the first
  // strike.
  EXPECT_EQ(NakPattern(every, 7, distinct), QStringLiteral("..N..N."));
  every.limit = 1;
  EXPECT_EQ(NakPattern(every, 7, distinct), QStringLiteral("..N...."));
  FaultRule from;
  from.from = 4;
  // from=4 strikes on the fourth packet and on every packet after it.
  EXPECT_EQ(NakPattern(from, 6, distinct), QStringLiteral("...NNN"));

  // The first sending of each packet fails, its repetition goes through.
  FaultRule first;
  first.trigger = FaultTrigger::FirstAttempt;
  // i/2 sends each block twice, as blocks 0,0,1,1,2,2, so only the first sending of each is
  // refused.
  EXPECT_EQ(NakPattern(first, 6, [](int i) { return SimTestClient::Read(0, i / 2); }), QStringLiteral("N.N.N."));

  FaultRule random;
  random.trigger = FaultTrigger::Random;
  random.probability = 0.3;
  random.seed = 11;
  // The same seed repeats the same pattern. With p=0.3 over 60 packets about 18 strikes are
  // expected, hence the bounds of 5 and 35. A different seed changes the pattern.
  const QString once = NakPattern(random, 60, distinct);
  EXPECT_EQ(NakPattern(random, 60, distinct), once);
  EXPECT_GT(once.count(QLatin1Char('N')), 5);
  EXPECT_LT(once.count(QLatin1Char('N')), 35);
  random.seed = 12;
  EXPECT_NE(NakPattern(random, 60, distinct), once);
}

TEST(SimFaults, FiltersPickKindChipDeviceAndBlock) {
  SimRig rig(QStringLiteral("efis-r4a"));
  ASSERT_TRUE(rig.Wake());
  FaultRule rule;
  rule.kind = FaultKind::SilentChip;
  rule.packetKind = 'R';
  rule.device = 2;
  rule.chip = 1;
  rule.block = 7;
  rig.sim->AddFault(rule);
  // Every filter must match. These packets miss on device, kind or block, and only the read of
  // block 7 after the switch strikes.
  EXPECT_TRUE(rig.Send(SimTestClient::Read(0, 7)).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Switch(3, 2, 1)).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Query(3)).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Read(3, 6)).ack);
  EXPECT_TRUE(rig.Send(SimTestClient::Read(3, 7)).timedOut);
  EXPECT_EQ(rig.sim->FaultCount(FaultKind::SilentChip), 1);
}

TEST(SimFaults, CommandLineFormReadsIntoRules) {
  FaultRule rule;
  QString error;
  // The form is "kind:key=value,...". A bare "first" selects FirstAttempt.
  ASSERT_TRUE(ParseFaultRule(QStringLiteral("power-loss:block=40,chip=1,device=0,packet=W,first"), rule, error));
  EXPECT_EQ(rule.kind, FaultKind::PowerLoss);
  EXPECT_EQ(rule.trigger, FaultTrigger::FirstAttempt);
  EXPECT_EQ(rule.block, 40);
  EXPECT_EQ(rule.chip, 1);
  EXPECT_EQ(rule.device, 0);
  EXPECT_EQ(rule.packetKind, 'W');
  ASSERT_TRUE(ParseFaultRule(QStringLiteral("error-packet:code=GBYE,random=0.25,seed=9,limit=3,from=5"), rule, error));
  EXPECT_EQ(rule.from, 5);
  EXPECT_EQ(rule.errorCode, "GBYE");
  EXPECT_EQ(rule.trigger, FaultTrigger::Random);
  EXPECT_DOUBLE_EQ(rule.probability, 0.25);
  EXPECT_EQ(rule.seed, 9u);
  EXPECT_EQ(rule.limit, 3);
  ASSERT_TRUE(ParseFaultRule(QStringLiteral("slow-write:delay=300,every=2,packet=eot"), rule, error));
  EXPECT_EQ(rule.delayMs, 300);
  EXPECT_EQ(rule.every, 2);
  // packet=eot maps to kEot rather than to a letter.
  EXPECT_EQ(rule.packetKind, kEot);
  for (int k = 0; k < kFaultKindCount; ++k) {
    // A kind's name alone, with no options, parses to that kind.
    ASSERT_TRUE(ParseFaultRule(FaultKindName(static_cast<FaultKind>(k)), rule, error));
    EXPECT_EQ(rule.kind, static_cast<FaultKind>(k));
  }
  // Each bad form is refused and leaves a message in error. The forms are an unknown kind,
  // every=0, a probability above 1, an unknown packet letter, a code longer than four letters, an
  // unknown key and a block that is no number.
  for (const char* bad : {"lightning", "nak:every=0", "nak:random=2", "nak:packet=Z", "error-packet:code=TOOLONG",
                          "nak:colour=red", "nak:block=x"}) {
    error.clear();
    EXPECT_FALSE(ParseFaultRule(QString::fromLatin1(bad), rule, error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}

}  // namespace
}  // namespace orvane::sim::test
