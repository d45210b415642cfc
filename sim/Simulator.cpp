/*
 * Runs the simulated instrument as a clock-driven event machine. Receive queues incoming bytes
 * with paced arrival times. RunUntil then works through power-on, the return to the loader,
 * run-mode status lines and input bytes in time order. In loader mode, OnByte unescapes bytes into
 * packets; OnPacket checks them, routes them through the bus context, applies struck faults, and
 * calls Execute for the chip's answer. Emit schedules the answer on output_ for Transmit to hand
 * out. Public methods take mutex_, and the private helpers run with it already held.
 */
#include "sim/Simulator.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "device/SectionTypes.h"

namespace orvane::sim {

namespace {

constexpr uint8_t kWakeChar = '*';
constexpr int kWakeLength = 2;           // the wake text is "**"
constexpr uint8_t kInvalidControl = '?';  // no meaning on this link
constexpr uint8_t kMasterMark1 = 0x85;
constexpr uint8_t kMasterMark2 = 0x74;
constexpr uint8_t kConfiguring = 150;
constexpr uint8_t kForwarded = 0x80;  // chip byte of answers relayed from the bus
// A device list packet carries at most this many bus devices, four bytes each.
constexpr int kDevicesPerList = 16;
// Sector runs start at this content offset in a chip info packet, two bytes per run.
constexpr int kSizeRunsOffset = 14;

// Packets are built on zeroed content, so any field left unset reads as zero.
QByteArray Content() { return QByteArray(kContentBytes, '\0'); }

// Layout: 'E' at 0, the answering chip byte at 1, and a four-character code at 2..5, cut or padded
// with spaces ("OK" becomes "OK  "). The chip the error concerns goes at 6.
QByteArray ErrorPacket(const QByteArray& code, int fromChip, int aboutChip) {
  QByteArray c = Content();
  c[0] = 'E';
  c[1] = static_cast<char>(fromChip);
  c.replace(2, 4, code.left(4).leftJustified(4, ' '));
  c[6] = static_cast<char>(aboutChip);
  return SealPacket(c);
}

// A write packet whose data the flash takes wrongly: its first bytes
// inverted, as a cell that did not program would leave them.
QByteArray SpoiledWrite(QByteArray packet) {
  constexpr int kSpoiledBytes = 8;
  for (int i = 0; i < kSpoiledBytes; ++i) packet[kBlockDataOffset + i] = static_cast<char>(~packet[kBlockDataOffset + i]);
  return packet;
}

// Only these kinds produce a reply packet; fault rules are evaluated knowing this.
bool HasReplyPacket(int kind) { return kind == 'Q' || kind == 'R' || kind == 'D'; }

}  // namespace

// Returns when a byte finishes on the line. With pacing off it returns max(atUs, lastUs), so times
// never step back. Otherwise a byte at or after lastUs starts a new burst anchored at atUs, and an
// earlier one queues behind the burst. Example at 115200 baud (86.8 us per byte): three bytes at
// 1000 give 1087, 1174, 1260. A fourth byte at 1100 gives 1347.
int64_t Simulator::Pacer::Next(int64_t atUs, double byteUs) {
  if (byteUs <= 0) return lastUs = std::max(atUs, lastUs);
  if (atUs >= lastUs) {
    anchorUs = atUs;
    count = 0;
  }
  ++count;
  return lastUs = anchorUs + std::llround(static_cast<double>(count) * byteUs);
}

Simulator::Simulator(std::unique_ptr<Device> device, const SimOptions& options, int64_t nowUs)
    : host_(std::move(device)), options_(options), startUs_(nowUs) {
  Boot(nowUs);
}

bool Simulator::StartTranscript(const QString& path, QString& error) {
  std::lock_guard lock(mutex_);
  return transcript_.Open(path, error);
}

// Ten bit times per byte; zero turns pacing off in Pacer::Next.
double Simulator::ByteUs() const { return options_.pacing ? 10e6 / options_.baud : 0.0; }

void Simulator::SetBaud(int baud) {
  std::lock_guard lock(mutex_);
  // A non-positive baud is ignored, so ByteUs never divides by zero.
  if (baud > 0) options_.baud = baud;
}

void Simulator::Receive(const QByteArray& bytes, int64_t nowUs) {
  std::lock_guard lock(mutex_);
  // Events due before the new bytes must happen first. The second RunUntil then takes any of the
  // new bytes already due, which is all of them when pacing is off.
  RunUntil(nowUs);
  for (const char c : bytes) input_.emplace_back(inPacer_.Next(nowUs, ByteUs()), static_cast<uint8_t>(c));
  RunUntil(nowUs);
}

QByteArray Simulator::Transmit(int64_t nowUs) {
  std::lock_guard lock(mutex_);
  RunUntil(nowUs);
  QByteArray out;
  // Stops at the first byte not yet due, because Emit queues each byte behind the one before it.
  while (!output_.empty() && output_.front().first <= nowUs) {
    out.append(static_cast<char>(output_.front().second));
    output_.pop_front();
  }
  return out;
}

int64_t Simulator::NextEventUs() {
  std::lock_guard lock(mutex_);
  int64_t next = std::min(powerOnUs_.value_or(kNever), loaderReturnUs_.value_or(kNever));
  if (mode_ == Mode::Run) next = std::min(next, nextLineUs_);
  // An input byte cannot be taken while the loader is busy, matching the inputAt candidate in
  // RunUntil.
  if (!input_.empty()) next = std::min(next, std::max(input_.front().first, busyUntilUs_));
  if (!output_.empty()) next = std::min(next, output_.front().first);
  return next;
}

Simulator::Mode Simulator::CurrentMode(int64_t nowUs) {
  std::lock_guard lock(mutex_);
  RunUntil(nowUs);
  return mode_;
}

void Simulator::AddFault(const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  faults_.Add(rule);
}

void Simulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.Clear();
}

int Simulator::FaultCount(FaultKind kind) const {
  std::lock_guard lock(mutex_);
  return faults_.Count(kind);
}

int Simulator::PacketsReceived(int kind, int chip, int block) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& [key, n] : packetsReceived_) {
    const auto [k, c, b] = key;
    // A negative chip or block matches anything. Non-block packets are keyed with block -1, so a
    // block filter of 0 or more counts only 'R' and 'W'.
    if (k == kind && (chip < 0 || c == chip) && (block < 0 || b == block)) count += n;
  }
  return count;
}

int Simulator::ControlsReceived(uint8_t code) const {
  std::lock_guard lock(mutex_);
  return controlsReceived_[code];
}

QByteArray Simulator::ReadFlash(int device, int chip, int block) {
  std::lock_guard lock(mutex_);
  Device* d = device == 0 ? host_.get() : host_->BusDevice(device);
  // Empty for an unknown device, a missing chip or a block out of range.
  if (!d || !d->Chip(chip) || block < 0 || block >= d->Chip(chip)->blockCount) return {};
  return d->ReadBlock(chip, block);
}

QString Simulator::Describe() const {
  std::lock_guard lock(mutex_);
  auto line = [](const Device& d) {
    const InstrumentModel& s = d.Model();
    QString text = QStringLiteral("%1 (type %2, serial %3, firmware %4)").arg(s.name).arg(s.productType).arg(s.serial).arg(s.version);
    if (!d.ImagePath().isEmpty()) text += QStringLiteral(", image ") + d.ImagePath();
    return text;
  };
  QString text = line(*host_);
  for (int i = 1; i <= host_->BusDeviceCount(); ++i)
    text += QStringLiteral("\n  QBX %1: ").arg(i) + line(*host_->BusDevice(i));
  return text;
}

// Lists, in kind order, only the kinds struck at least once, e.g. "faults made: NAK 2, DropByte
// 1".
QString Simulator::FaultReport() const {
  std::lock_guard lock(mutex_);
  QStringList parts;
  for (int k = 0; k < kFaultKindCount; ++k) {
    const int count = faults_.Count(static_cast<FaultKind>(k));
    if (count > 0) parts << QStringLiteral("%1 %2").arg(FaultKindName(static_cast<FaultKind>(k))).arg(count);
  }
  return parts.isEmpty() ? QStringLiteral("no faults made") : QStringLiteral("faults made: ") + parts.join(QStringLiteral(", "));
}

void Simulator::Note(int64_t t, const char* direction, const QByteArray& what, const QByteArray& bytes) {
  // Transcript times count from construction, not from the caller's clock origin.
  transcript_.Write(t - startUs_, direction, what, bytes);
}

// Handlers can schedule new events, so the earliest pending time is found again on every pass. On
// a tie, power-on wins, then the loader return, then the run line, then input.
void Simulator::RunUntil(int64_t nowUs) {
  for (;;) {
    const int64_t powerAt = powerOnUs_.value_or(kNever);
    const int64_t returnAt = loaderReturnUs_.value_or(kNever);
    const int64_t lineAt = mode_ == Mode::Run ? nextLineUs_ : kNever;
    const int64_t inputAt = input_.empty() ? kNever : std::max(input_.front().first, busyUntilUs_);
    const int64_t t = std::min({powerAt, returnAt, lineAt, inputAt});
    if (t > nowUs) return;
    if (t == powerAt) {
      Boot(t);
    } else if (t == returnAt) {
      loaderReturnUs_.reset();
      EnterLoader(t, "LOADER UPDATE DONE");
    } else if (t == lineAt) {
      const InstrumentModel& s = host_->Model();
      // Uptime is in whole seconds since the last boot, e.g. 2.7 s after boot prints UP 2.
      const QByteArray line = QStringLiteral("%1 S/N %2 FW %3 UP %4\r\n")
                                  .arg(s.name).arg(s.serial).arg(s.version).arg((t - bootUs_) / 1000000)
                                  .toLatin1();
      Emit(line, t);
      // Advancing from the schedule rather than from t keeps the lines from drifting.
      nextLineUs_ += options_.runLinePeriodMs * int64_t{1000};
    } else {
      const uint8_t byte = input_.front().second;
      input_.pop_front();
      OnByte(byte, t);
    }
  }
}

// Both power-on and restart come here: line and packet state is reset, and the bus context returns
// to the host.
void Simulator::Boot(int64_t t) {
  powerOnUs_.reset();
  mode_ = Mode::Run;
  bootUs_ = t;
  nextLineUs_ = t + options_.runLinePeriodMs * int64_t{1000};
  contextDevice_ = 0;
  contextChip_ = 0;
  rx_.clear();
  unescaper_.Reset();
  wakeMatched_ = 0;
  lastPacket_.clear();
  host_->Boot();
  Note(t, "--", "START");
  // A restart that staged a loader update schedules one return to the loader; the flag is then
  // cleared, so later boots stay in run mode.
  if (loaderUpdateRestart_) loaderReturnUs_ = t + options_.loaderUpdateRunMs * int64_t{1000};
  loaderUpdateRestart_ = false;
}

// Reads chip 0's datamap: a big-endian entry count at 0, then 10-byte entries from offset 2 with
// the type at +0, the start at +4 and the block count at +6. Entries that would run past the
// datamap are not read. Example: datamap at block 2 (one block) and one entry covering 16..47; a
// session write to block 60 returns true.
bool Simulator::LoaderUpdateStaged() const {
  constexpr int kEntryBytes = 10;
  const ChipModel* chip = host_->Chip(0);
  if (!chip) return false;
  QByteArray datamap;
  for (int b = 0; b < chip->datamapBlocks; ++b) datamap += host_->ReadBlock(0, chip->datamapStart + b);
  std::vector<std::pair<int, int>> held = {{chip->datamapStart, chip->datamapBlocks}};
  const int count = BigEndian16(datamap, 0);
  for (int i = 0; i < count && 2 + (i + 1) * kEntryBytes <= datamap.size(); ++i) {
    const int at = 2 + i * kEntryBytes;
    if (!IsNType(BigEndian16(datamap, at))) held.emplace_back(BigEndian16(datamap, at + 4), BigEndian16(datamap, at + 6));
  }
  return std::any_of(sessionWrites_.begin(), sessionWrites_.end(), [&](int block) {
    return std::none_of(held.begin(), held.end(),
                        [block](const auto& run) { return block >= run.first && block < run.first + run.second; });
  });
}

void Simulator::EnterLoader(int64_t t, const char* why) {
  mode_ = Mode::Loader;
  rx_.clear();
  unescaper_.Reset();
  // Cleared so LoaderUpdateStaged sees only this session's writes.
  sessionWrites_.clear();
  Note(t, "<-", why);
}

// Bytes already queued on output_ stay; the power-loss path in OnPacket removes later bytes
// itself.
void Simulator::PowerOff(int64_t t, int64_t offUs, const char* why) {
  mode_ = Mode::Off;
  powerOnUs_ = t + offUs;
  loaderReturnUs_.reset();
  rx_.clear();
  Note(t, "--", why);
}

void Simulator::Emit(const QByteArray& bytes, int64_t t) {
  for (const char c : bytes) output_.emplace_back(outPacer_.Next(t, ByteUs()), static_cast<uint8_t>(c));
}

void Simulator::OnByte(uint8_t byte, int64_t t) {
  // A switched-off instrument loses every byte.
  if (mode_ == Mode::Off) return;
  const int64_t wakeAnswerAt = t + options_.wakeDelayMs * int64_t{1000};
  if (mode_ == Mode::Run) {
    // Any byte other than '*' restarts the count, so only two '*' in a row wake the loader.
    wakeMatched_ = byte == kWakeChar ? wakeMatched_ + 1 : 0;
    if (wakeMatched_ < kWakeLength) return;
    // The loader answers only after it has taken over, later than the
    // program's clearing of the run-mode output that preceded the wake text.
    wakeMatched_ = 0;
    EnterLoader(t, "WAKE");
    Note(wakeAnswerAt, "->", "ACK");
    Emit(ControlSequence(kAck), wakeAnswerAt);
    return;
  }
  // In loader mode bytes go through the unescaper; a control code discards any partial packet.
  const Unescaper::Item item = unescaper_.Feed(byte);
  if (item.kind == Unescaper::Kind::Nothing) return;
  if (item.kind == Unescaper::Kind::Control) {
    rx_.clear();
    ++controlsReceived_[item.byte];
    // CAN is logged and gets no answer; every other control code gets a NAK.
    if (item.byte == kCan) {
      Note(t, "<-", "CAN");
      return;
    }
    Note(t, "<-", "CONTROL", QByteArray(1, static_cast<char>(item.byte)));
    Note(t, "->", "NAK");
    Emit(ControlSequence(kNak), t);
    return;
  }
  rx_.append(static_cast<char>(item.byte));
  if (rx_.size() == kWakeLength && rx_ == QByteArray(kWakeLength, kWakeChar)) {
    // A second wake text while the loader runs (its first ACK was lost).
    rx_.clear();
    Note(t, "<-", "WAKE");
    Note(wakeAnswerAt, "->", "ACK");
    Emit(ControlSequence(kAck), wakeAnswerAt);
    return;
  }
  // A packet is taken once exactly kPacketBytes data bytes have arrived.
  if (rx_.size() < kPacketBytes) return;
  const QByteArray packet = rx_;
  rx_.clear();
  OnPacket(packet, t);
}

void Simulator::OnPacket(const QByteArray& packet, int64_t t) {
  Note(t, "<-", "PACKET", packet);
  if (!PacketCrcValid(packet)) {
    Note(t, "->", "NAK (bad CRC)");
    Emit(ControlSequence(kNak), t);
    return;
  }
  // Counts identical consecutive packets, so a fault rule can tell a retry (attempt 2, 3, ...)
  // from a first try.
  attempt_ = packet == lastPacket_ ? attempt_ + 1 : 1;
  lastPacket_ = packet;

  const int kind = static_cast<uint8_t>(packet[0]);
  const int chip = static_cast<uint8_t>(packet[1]);
  // Counted under the chip byte as sent, before any bus forwarding.
  ++packetsReceived_[{kind, chip, kind == 'R' || kind == 'W' ? BigEndian16(packet, 2) : -1}];
  // While the bus master forwards to a device, everything but a context
  // switch addressed to the master goes to that device's chosen chip.
  Device* target = host_.get();
  int device = 0;
  int targetChip = chip;
  const bool toMaster = kind == 'X' && chip == host_->Model().busMasterChip;
  if (contextDevice_ > 0 && !toMaster) {
    target = host_->BusDevice(contextDevice_);
    device = contextDevice_;
    targetChip = contextChip_;
  }
  PacketFacts facts;
  facts.kind = kind;
  facts.device = device;
  facts.chip = targetChip;
  facts.block = kind == 'R' || kind == 'W' ? BigEndian16(packet, 2) : -1;
  facts.attempt = attempt_;
  facts.hasReply = HasReplyPacket(kind);
  const FaultSet::Strikes strikes = faults_.Evaluate(facts);
  auto struck = [&](FaultKind k) { return strikes[static_cast<int>(k)]; };
  for (int k = 0; k < kFaultKindCount; ++k)
    if (strikes[k]) Note(t, "--", "FAULT " + FaultKindName(static_cast<FaultKind>(k)).toLatin1());

  // Power loss cuts off any answer still to be sent. The pacer is pulled back to t so that bytes
  // after power-on are not scheduled behind removed ones.
  if (struck(FaultKind::PowerLoss)) {
    const ChipModel* model = target->Chip(targetChip);
    if (model && facts.block < model->blockCount)
      target->WriteBlock(targetChip, facts.block, packet.mid(kBlockDataOffset, kBlockBytes), kBlockBytes / 2);
    output_.erase(std::remove_if(output_.begin(), output_.end(), [t](const auto& b) { return b.first > t; }),
                  output_.end());
    outPacer_.lastUs = std::min(outPacer_.lastUs, t);
    PowerOff(t, options_.powerOffMs * int64_t{1000}, "POWER-LOSS");
    return;
  }
  // A silent chip sends nothing at all, not even a NAK.
  if (struck(FaultKind::SilentChip)) return;
  if (struck(FaultKind::Nak)) {
    Note(t, "->", "NAK");
    Emit(ControlSequence(kNak), t);
    return;
  }
  // Answers from a bus device carry the forwarded mark in their chip byte.
  const int tag = device > 0 ? kForwarded : 0;
  Answer answer;
  const FaultRule* errorRule = struck(FaultKind::ErrorPacket);
  // An INIT error is sent ahead of the normal answer, and any other error code replaces it.
  if (errorRule && errorRule->errorCode != "INIT")
    answer.error = ErrorPacket(errorRule->errorCode, targetChip | tag, targetChip);
  else if (struck(FaultKind::BadWrite))
    answer = Execute(*target, targetChip, SpoiledWrite(packet), device > 0, t);
  else
    answer = Execute(*target, targetChip, packet, device > 0, t);

  QByteArray out;
  // A slow write delays the whole answer, and with it the next input, through busyUntilUs_.
  const int64_t at = t + (struck(FaultKind::SlowWrite) ? struck(FaultKind::SlowWrite)->delayMs * int64_t{1000} : 0);
  // Output order: INIT error, invalid control, error, reply, then ACK.
  if (errorRule && errorRule->errorCode == "INIT") {
    const QByteArray init = ErrorPacket("INIT", targetChip | tag, targetChip);
    Note(at, "->", "ERROR", init);
    out += ControlSequence(kBel) + Escape(init);
  }
  if (struck(FaultKind::InvalidControl)) {
    Note(at, "->", "CONTROL", QByteArray(1, static_cast<char>(kInvalidControl)));
    out += ControlSequence(kInvalidControl);
  }
  if (!answer.error.isEmpty()) {
    Note(at, "->", "ERROR", answer.error);
    out += ControlSequence(kBel) + Escape(answer.error);
  }
  if (!answer.reply.isEmpty()) {
    QByteArray reply = answer.reply;
    // Changes the reply's last byte after sealing, so the program receives a packet that fails its
    // check.
    if (struck(FaultKind::CorruptCrc)) reply[kPacketBytes - 1] = static_cast<char>(reply[kPacketBytes - 1] ^ 0x5A);
    Note(at, "->", "PACKET", reply);
    out += Escape(reply);
  }
  if (answer.ack && !struck(FaultKind::MissingAck)) {
    Note(at, "->", "ACK");
    out += ControlSequence(kAck);
  }
  // Removes the middle byte of the whole answer, e.g. index 4 of 10 bytes. The next line
  // duplicates the middle byte the same way.
  if (!out.isEmpty() && struck(FaultKind::DropByte)) out.remove((out.size() - 1) / 2, 1);
  if (!out.isEmpty() && struck(FaultKind::DuplicateByte)) out.insert((out.size() - 1) / 2, out[(out.size() - 1) / 2]);
  Emit(out, at);
  // A loader busy writing flash reads nothing meanwhile; the line keeps it.
  busyUntilUs_ = std::max(busyUntilUs_, at);
  if (answer.restart) {
    // A staged loader update is installed by the firmware, which then
    // returns to the loader so that the upload goes on without a new wake.
    // Any other end of the loader starts the firmware for good.
    loaderUpdateRestart_ = device == 0 && LoaderUpdateStaged();
    PowerOff(at, options_.restartDelayMs * int64_t{1000}, loaderUpdateRestart_ ? "RESTART (LOADER UPDATE)" : "RESTART");
  }
}

// Checks run in this order: the EDC's master restarting (no answer), a missing chip (SNAK), the
// chip restarting (no answer), a block out of range (NUMB), then a master command sent elsewhere
// (PCKT). Only a successful command sets ack.
Simulator::Answer Simulator::Execute(Device& device, int chip, const QByteArray& packet, bool forwarded, int64_t t) {
  const InstrumentModel& instrument = device.Model();
  const int tag = forwarded ? kForwarded : 0;
  const int kind = static_cast<uint8_t>(packet[0]);
  Answer answer;
  const ChipModel* model = device.Chip(chip);
  const bool behindMaster = chip == instrument.edcChip && instrument.edcMasterChip >= 0;
  // The EDC is reached through its master chip: while that restarts, the
  // EDC cannot be reached either.
  if (behindMaster && device.ChipResetting(instrument.edcMasterChip, t)) return answer;
  if (!model || !model->present) {
    // For the EDC, the error comes from its master chip; otherwise it comes from chip 0.
    answer.error = ErrorPacket("SNAK", (behindMaster ? instrument.edcMasterChip : 0) | tag, chip);
    return answer;
  }
  if (device.ChipResetting(chip, t)) return answer;
  const bool blockPacket = kind == 'R' || kind == 'W';
  const int block = BigEndian16(packet, 2);
  if (blockPacket && block >= model->blockCount) {
    answer.error = ErrorPacket("NUMB", chip | tag, chip);
    return answer;
  }
  const bool masterCommand = kind == 'D' || kind == 'X';
  if (masterCommand && (forwarded || chip != instrument.busMasterChip)) {
    answer.error = ErrorPacket("PCKT", chip | tag, chip);
    return answer;
  }
  switch (kind) {
    case 'Q':
      answer.reply = ChipInfo(device, chip, t);
      break;
    case 'R': {
      QByteArray c = Content();
      c[0] = 'B';
      c.replace(2, 2, packet.mid(2, 2));
      c.replace(kBlockDataOffset, kBlockBytes, device.ReadBlock(chip, block));
      answer.reply = SealPacket(c);
      break;
    }
    case 'W':
      device.WriteBlock(chip, block, packet.mid(kBlockDataOffset, kBlockBytes));
      // Only host chip 0 writes count towards a staged loader update.
      if (!forwarded && chip == 0) sessionWrites_.insert(block);
      break;
    case 'D':
      answer.reply = DeviceList(static_cast<uint8_t>(packet[2]));
      break;
    case 'X': {
      const int target = static_cast<uint8_t>(packet[2]);
      // Target 0 returns the context to the host, because contextDevice_ 0 means no forwarding.
      if (target > host_->BusDeviceCount()) {
        answer.error = ErrorPacket("NUMB", chip, chip);
        return answer;
      }
      contextDevice_ = target;
      contextChip_ = static_cast<uint8_t>(packet[3]);
      Note(t, "--", "CONTEXT device " + QByteArray::number(contextDevice_) + " chip " + QByteArray::number(contextChip_));
      break;
    }
    case kEot:
      // EOT to host chip 0 restarts the instrument. Any other chip stays silent for chipResetMs.
      if (!forwarded && chip == 0)
        answer.restart = true;
      else
        device.ResetChipUntil(chip, t + options_.chipResetMs * int64_t{1000});
      break;
    default:
      answer.error = ErrorPacket("PCKT", chip | tag, chip);
      return answer;
  }
  if (!answer.reply.isEmpty()) {
    // The chip byte of a reply relayed from the bus carries the relay mark.
    QByteArray content = answer.reply.left(kContentBytes);
    content[1] = static_cast<char>(chip | tag);
    answer.reply = SealPacket(content);
  }
  answer.ack = true;
  return answer;
}

// Layout: 'C', the chip count at 2, and for the bus master the device count at 3 (150 while the
// bus configures after boot) plus two marks at 4..5. The datamap start and length are at 8 and 10,
// and flags at 12: bit 0 needs EOT, bit 1 large chip, bit 2 sector runs follow.
QByteArray Simulator::ChipInfo(const Device& device, int chip, int64_t t) const {
  const InstrumentModel& instrument = device.Model();
  const ChipModel& model = instrument.chips[chip];
  QByteArray c = Content();
  c[0] = 'C';
  c[2] = static_cast<char>(device.ChipCount());
  if (chip == instrument.busMasterChip) {
    const bool configuring = t - bootUs_ < options_.busConfigureMs * int64_t{1000};
    c[3] = static_cast<char>(configuring ? kConfiguring : device.BusDeviceCount());
    c[4] = static_cast<char>(kMasterMark1);
    c[5] = static_cast<char>(kMasterMark2);
  }
  PutBigEndian16(c, 8, model.datamapStart);
  PutBigEndian16(c, 10, model.datamapBlocks);
  c[12] = static_cast<char>((model.needsEot ? 1 : 0) | (model.blockCount == kLargeChipBlocks ? 2 : 0) |
                            (model.sectors.empty() ? 0 : 4));
  int offset = kSizeRunsOffset;
  for (const SectorRun& run : model.sectors) {
    if (offset + 1 >= kContentBytes) break;
    // Each run packs the exponent above three high bits of an 11-bit count, e.g. exponent 12 with
    // count 256 gives 0x61 then 0x00.
    c[offset] = static_cast<char>((run.exponent << 3) | ((run.count >> 8) & 7));
    c[offset + 1] = static_cast<char>(run.count & 0xFF);
    offset += 2;
  }
  return SealPacket(c);
}

// Lists bus devices firstOffset+1 onward, entry i at offset 4i+2 (6, 10, ...), with the low 16
// bits of type and serial low byte first. The list stops at the first missing device, leaving the
// rest zero.
QByteArray Simulator::DeviceList(int firstOffset) const {
  QByteArray c = Content();
  c[0] = 'I';
  for (int i = 1; i <= kDevicesPerList; ++i) {
    const Device* d = host_->BusDevice(firstOffset + i);
    if (!d) break;
    const int at = 4 * i + 2;
    c[at] = static_cast<char>(d->Model().productType & 0xFF);
    c[at + 1] = static_cast<char>((d->Model().productType >> 8) & 0xFF);
    c[at + 2] = static_cast<char>(d->Model().serial & 0xFF);
    c[at + 3] = static_cast<char>((d->Model().serial >> 8) & 0xFF);
  }
  return SealPacket(c);
}

}  // namespace orvane::sim
