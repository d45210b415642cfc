/*
 * Decides which simulated faults hit a packet. ParseFaultRule turns option text into a FaultRule,
 * and FaultSet::Add keeps it with its own generator and counters. Evaluate, called per packet,
 * returns for each fault kind the rule that struck, if any. Rules that replace the answer are
 * tried first, and one such strike ends the evaluation. counts_ tallies strikes per kind until
 * Clear.
 */
#include "sim/Faults.h"

#include <QStringList>
#include <iterator>

#include "sim/Wire.h"

namespace orvane::sim {

namespace {

// In the order of FaultKind.
constexpr const char* kNames[] = {"nak",         "missing-ack",     "corrupt-crc", "drop-byte",  "duplicate-byte",
                                  "error-packet", "invalid-control", "silent-chip", "power-loss", "slow-write",
                                  "bad-write"};
static_assert(std::size(kNames) == kFaultKindCount, "a name for every fault kind");

// An INIT error packet goes with the normal answer rather than replacing it.
bool ReplacesAnswer(const FaultRule& rule) {
  switch (rule.kind) {
    case FaultKind::PowerLoss:
    case FaultKind::SilentChip:
    case FaultKind::Nak: return true;
    case FaultKind::ErrorPacket: return rule.errorCode != "INIT";
    default: return false;
  }
}

bool AppliesTo(const FaultRule& rule, const PacketFacts& facts) {
  // A negative filter accepts any value.
  if (rule.packetKind >= 0 && rule.packetKind != facts.kind) return false;
  if (rule.device >= 0 && rule.device != facts.device) return false;
  if (rule.chip >= 0 && rule.chip != facts.chip) return false;
  if (rule.block >= 0 && rule.block != facts.block) return false;
  switch (rule.kind) {
    // corrupt-crc needs a reply to act on; power-loss, slow-write and bad-write act only on 'W'
    // packets.
    case FaultKind::CorruptCrc: return facts.hasReply;
    case FaultKind::PowerLoss:
    case FaultKind::SlowWrite:
    case FaultKind::BadWrite: return facts.kind == 'W';
    default: return true;
  }
}

}  // namespace

// Each rule's generator is seeded with rule.seed, so a random rule strikes the same packets on
// every run.
void FaultSet::Add(const FaultRule& rule) { rules_.push_back({rule, std::mt19937(rule.seed), 0, 0}); }

void FaultSet::Clear() {
  rules_.clear();
  counts_.fill(0);
}

bool FaultSet::TryStrike(Active& active, const PacketFacts& facts) {
  const FaultRule& rule = active.rule;
  if (!AppliesTo(rule, facts)) return false;
  // matched counts every applying packet, spared ones included. So from=20 spares the first 19,
  // and every=3 strikes the 3rd, 6th and so on of the matching packets.
  ++active.matched;
  if (active.matched < rule.from || (rule.limit > 0 && active.struck >= rule.limit)) return false;
  bool strikes = false;
  switch (rule.trigger) {
    case FaultTrigger::Always: strikes = true; break;
    case FaultTrigger::FirstAttempt: strikes = facts.attempt == 1; break;
    case FaultTrigger::EveryNth: strikes = rule.every > 0 && active.matched % rule.every == 0; break;
    case FaultTrigger::Random:
      // The draw happens only past the from and limit checks, so spared packets do not advance the
      // sequence.
      strikes = std::uniform_real_distribution<double>(0.0, 1.0)(active.random) < rule.probability;
      break;
  }
  if (!strikes) return false;
  ++active.struck;
  ++counts_[static_cast<int>(rule.kind)];
  return true;
}

FaultSet::Strikes FaultSet::Evaluate(const PacketFacts& facts) {
  Strikes strikes{};
  // The first replacing rule to strike, in the order added, is returned alone. Rules after it are
  // not evaluated for this packet, so their counters stay put.
  for (Active& active : rules_) {
    if (!ReplacesAnswer(active.rule)) continue;
    if (TryStrike(active, facts)) {
      strikes[static_cast<int>(active.rule.kind)] = &active.rule;
      return strikes;
    }
  }
  // At most one rule per kind strikes here; later rules of an already struck kind skip the packet
  // uncounted.
  for (Active& active : rules_) {
    const int kind = static_cast<int>(active.rule.kind);
    if (ReplacesAnswer(active.rule) || strikes[kind]) continue;
    if (TryStrike(active, facts)) strikes[kind] = &active.rule;
  }
  return strikes;
}

QString FaultKindName(FaultKind kind) { return QString::fromLatin1(kNames[static_cast<int>(kind)]); }

bool ParseFaultRule(const QString& text, FaultRule& rule, QString& error) {
  rule = FaultRule{};
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // Without a colon, left(-1) takes the whole text as the kind name.
  const QString kindName = text.left(colon).trimmed().toLower();
  int kind = 0;
  while (kind < kFaultKindCount && kindName != QLatin1String(kNames[kind])) ++kind;
  if (kind == kFaultKindCount) {
    error = QStringLiteral("unknown fault \"%1\"").arg(kindName);
    return false;
  }
  rule.kind = static_cast<FaultKind>(kind);
  if (colon < 0) return true;
  // Of first, every and random, the last one given sets the trigger; "nak:every=3" gives a Nak
  // rule with EveryNth and every 3.
  for (const QString& option : text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString key = option.section(QLatin1Char('='), 0, 0).trimmed().toLower();
    const QString value = option.section(QLatin1Char('='), 1).trimmed();
    bool ok = true;
    if (key == QLatin1String("first")) {
      rule.trigger = FaultTrigger::FirstAttempt;
    } else if (key == QLatin1String("every")) {
      rule.trigger = FaultTrigger::EveryNth;
      rule.every = value.toInt(&ok);
      ok = ok && rule.every > 0;
    } else if (key == QLatin1String("random")) {
      rule.trigger = FaultTrigger::Random;
      rule.probability = value.toDouble(&ok);
      ok = ok && rule.probability >= 0 && rule.probability <= 1;
    } else if (key == QLatin1String("seed")) {
      rule.seed = value.toUInt(&ok);
    } else if (key == QLatin1String("limit")) {
      rule.limit = value.toInt(&ok);
    } else if (key == QLatin1String("from")) {
      rule.from = value.toInt(&ok);
    } else if (key == QLatin1String("packet")) {
      const QString upper = value.toUpper();
      if (upper == QLatin1String("EOT"))
        rule.packetKind = kEot;
      else if (upper.size() == 1 && QStringLiteral("QRWDX").contains(upper))
        rule.packetKind = upper[0].toLatin1();
      else
        ok = false;
    } else if (key == QLatin1String("device")) {
      rule.device = value.toInt(&ok);
    } else if (key == QLatin1String("chip")) {
      rule.chip = value.toInt(&ok);
    } else if (key == QLatin1String("block")) {
      rule.block = value.toInt(&ok);
    } else if (key == QLatin1String("code")) {
      rule.errorCode = value.toLatin1();
      ok = rule.errorCode.size() == 4;
    } else if (key == QLatin1String("delay")) {
      rule.delayMs = value.toInt(&ok);
    } else {
      ok = false;
    }
    if (!ok) {
      error = QStringLiteral("bad fault option \"%1\" in \"%2\"").arg(option, text);
      return false;
    }
  }
  return true;
}

QString FaultRuleHelp() {
  QStringList names;
  for (const char* name : kNames) names << QString::fromLatin1(name);
  return QStringLiteral(
             "Fault: KIND[:OPTION,...]. Kinds: %1.\n"
             "When: always (default), first (first sending of each packet), every=N, random=P with seed=S;\n"
             "limit=N strikes at most N times; from=N spares the packets before the Nth.\n"
             "Which packets: packet=Q|R|W|D|X|EOT, device=N (0 = the instrument on the line), chip=N,\n"
             "block=N. code=XXXX names the error packet's code (INIT is sent before the normal answer);\n"
             "delay=MS is how long a slow write takes.\n"
             "Examples: --fault nak:every=3   --fault power-loss:block=40,chip=0\n"
             "          --fault bad-write:every=50,limit=1 (the 50th write keeps other bytes, acknowledged)\n"
             "          --fault silent-chip:chip=1,from=20 (chip 2 stops answering after 19 packets)")
      .arg(names.join(QStringLiteral(", ")));
}

}  // namespace orvane::sim
