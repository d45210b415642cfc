// Verify after write: every block an upload wrote is read back before the
// instrument leaves its loader, so a block the flash took wrongly is caught
// while it can still be written again.
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>

#include "link/Connection.h"
#include "link/Packet.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

using BlockKey = std::pair<int, int>;  // chip index, block

bool SameBytes(const PacketResult& read, const QByteArray& bytes) {
  return std::equal(read.blockData.begin(), read.blockData.end(), reinterpret_cast<const uint8_t*>(bytes.constData()));
}

// The blocks to write again for one that differs: on a chip whose sectors
// are erased by a write to their first block, the written blocks of its
// whole sector from that first block (a lone rewrite of the first block
// would leave the rest erased; wholeSector is then set); otherwise the block
// alone.
std::vector<BlockKey> RewriteGroup(const Program& program, const std::map<BlockKey, WrittenBlock>& last, BlockKey bad,
                                   bool& wholeSector) {
  wholeSector = false;
  const ChipImage& chip = program.link.chips[bad.first];
  if (chip.variableBlocks) {
    int first = 0;
    for (const BlockSize& sector : chip.blockSizes) {
      const int count = sector.bytes / kBlockBytes;
      if (bad.second < first + count) {
        if (!last.count({bad.first, first})) break;
        std::vector<BlockKey> group;
        for (int b = first; b < first + count; ++b)
          if (last.count({bad.first, b})) group.emplace_back(bad.first, b);
        wholeSector = true;
        return group;
      }
      first += count;
    }
  }
  return {bad};
}

// Writes the group again as programming writes it: a whole first sector is
// written once more when the write of its last block needed a repetition.
// False when the job has ended.
bool WriteAgain(Program& program, const std::vector<BlockKey>& group, bool wholeSector,
                const std::map<BlockKey, WrittenBlock>& last, FirstSectorRewrites& rewrites) {
  TransferJobOutputs& out = program.transfer.job.out;
  for (bool again = true; again;) {
    again = false;
    for (const BlockKey& g : group) {
      const WrittenBlock& w = last.at(g);
      PacketRequest request = NextRequest(program.link);
      const PacketResult sent = WriteBlock(program, request, g.first, g.second, w.bytes, QStringLiteral(" again"));
      if (!sent.ok) {
        LoseConnection(program);
        return false;
      }
      ++out.blocksRewritten;
      if (wholeSector && w.lastOfFirstSector && sent.failedAttempts >= 1) {
        if (!rewrites.Again(program, g.first)) return false;
        again = true;
        break;
      }
    }
  }
  return true;
}

}  // namespace

int BlocksToVerify(const std::vector<WrittenBlock>& written) {
  std::set<BlockKey> blocks;
  for (const WrittenBlock& w : written) blocks.insert({w.chip, w.block});
  return static_cast<int>(blocks.size());
}

bool VerifyWrittenBlocks(Program& program, const std::vector<WrittenBlock>& written) {
  // What each block must hold is what was sent to it last; blocks are read
  // in the order they were first written.
  std::map<BlockKey, WrittenBlock> last;
  std::vector<BlockKey> order;
  for (const WrittenBlock& w : written)
    if (last.insert_or_assign({w.chip, w.block}, w).second) order.emplace_back(w.chip, w.block);
  TransferJobOutputs& out = program.transfer.job.out;
  const int n = static_cast<int>(order.size());
  NextProgressPhase(program);
  auto read = [&program](BlockKey key) {
    const PacketResult result = RequestBlock(program, key.first, key.second);
    CountRetries(program, result.failedAttempts);
    return result;
  };
  std::map<int, QStringList> failed;  // chip index -> blocks that still differ
  FirstSectorRewrites rewrites;
  for (int k = 0; k < n; ++k) {
    const BlockKey key = order[k];
    ShowStatus(program, QStringLiteral("Verifying Block #%1/%2").arg(k + 1).arg(n), false);
    SetProgressValue(program, k + 1);
    PacketResult result = read(key);
    if (!result.ok) {
      LoseConnection(program);
      return false;
    }
    ++out.blocksVerified;
    if (SameBytes(result, last[key].bytes)) continue;
    program.Log(QStringLiteral("Block #%1 on chip #%2 holds other bytes than were written").arg(key.second).arg(key.first + 1));
    bool wholeSector = false;
    const std::vector<BlockKey> group = RewriteGroup(program, last, key, wholeSector);
    if (!WriteAgain(program, group, wholeSector, last, rewrites)) return false;
    for (const BlockKey& g : group) {
      result = read(g);
      if (!result.ok) {
        LoseConnection(program);
        return false;
      }
      if (!SameBytes(result, last[g].bytes)) failed[g.first] << QString::number(g.second);
    }
  }
  if (failed.empty()) return true;
  QStringList chips;
  for (auto& [chip, blocks] : failed) {
    blocks.removeDuplicates();
    chips << QStringLiteral("chip #%1 (block%2 %3)")
                 .arg(chip + 1)
                 .arg(blocks.size() > 1 ? QStringLiteral("s") : QString(), blocks.join(QStringLiteral(", ")));
  }
  program.Log(QStringLiteral("Verify failed: ") + chips.join(QStringLiteral(", ")));
  // The instrument stays in its loader and the upload state stays set: the
  // next connection offers to run the plan again.
  EndUnfinished(program, QStringLiteral("Verify failed: ") + chips.join(QStringLiteral(", ")) +
                             QStringLiteral(" did not hold what was written, even after writing again.") + kNewLine +
                             QStringLiteral("Do not disconnect; connect again to continue the upload."));
  return false;
}

}  // namespace orvane
