// The requests the program sends, built by name: the kind, the addressing
// bytes and the reply each waits for, worked out by hand from the packet
// table of the loader protocol.
#include <gtest/gtest.h>

#include <functional>

#include "link/HexText.h"
#include "link/Requests.h"
#include "support/NamedCase.h"

namespace orvane::test {
namespace {

// A request as an earlier packet left it: every byte 0xAA, waiting for
// nothing.
PacketRequest Leftover() {
  PacketRequest r;
  r.bytes.fill(0xAA);
  return r;
}

QByteArray Content(const PacketRequest& r) {
  return BytesToHex(QByteArray(reinterpret_cast<const char*>(r.bytes.data()), kPacketContentBytes));
}

struct BuilderCase : NamedCase {
  std::function<PacketRequest(PacketRequest)> build;
  QByteArray head;  // the bytes the kind defines; the rest of the 70 stay 0xAA
  bool block, chipInfo, busInfo, receiving;
};

QByteArray BlockOf(int first) {
  QByteArray data;
  for (int i = 0; i < kBlockBytes; ++i) data.append(static_cast<char>(first + i));
  return data;
}

class BuilderTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(BuilderTest, SetsTheKindItsAddressAndTheReplyItWaitsFor) {
  const BuilderCase& c = GetParam();
  const PacketRequest r = c.build(Leftover());
  const QByteArray head = c.head.isEmpty() ? QByteArray() : c.head.split(' ').join("");
  const QByteArray want = head + QByteArray(kPacketContentBytes * 2 - head.size(), 'A');
  EXPECT_EQ(Content(r), want);
  EXPECT_EQ(r.awaitingBlock, c.block);
  EXPECT_EQ(r.awaitingChipInfo, c.chipInfo);
  EXPECT_EQ(r.awaitingQbxInfo, c.busInfo);
  EXPECT_EQ(r.receiving, c.receiving);
}

// Block 300 is 01 2C, high byte first; a write's data start at offset 6.
const QByteArray kWriteHead =
    "57 02 01 2C AA AA 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F "
    "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F";

INSTANTIATE_TEST_SUITE_P(
    Kinds, BuilderTest,
    ::testing::Values(
        BuilderCase{"Query", [](PacketRequest r) { return QueryRequest(r, 3); }, "51 03", false, true, false, true},
        BuilderCase{"ReadBlock", [](PacketRequest r) { return ReadBlockRequest(r, 1, 0x1234); }, "52 01 12 34", true,
                    false, false, true},
        BuilderCase{"WriteBlock", [](PacketRequest r) { return WriteBlockRequest(r, 2, 300, BlockOf(0x10)); },
                    kWriteHead, false, false, false, false},
        // A short write still writes the whole block: its 64 data bytes are
        // the two given and 62 zeros, none left over from the request before.
        BuilderCase{"ShortWrite", [](PacketRequest r) { return WriteBlockRequest(r, 0, 7, "\x01\x1B"); },
                    "57 00 00 07 AA AA 01 1B" + QByteArray(" 00").repeated(62), false, false, false, false},
        BuilderCase{"Eot", [](PacketRequest r) { return EotRequest(r, 5); }, "04 05", false, false, false, false},
        BuilderCase{"DeviceList", [](PacketRequest r) { return DeviceListRequest(r, 2, 32); }, "44 02 20", false,
                    false, true, true},
        BuilderCase{"Switch", [](PacketRequest r) { return SwitchRequest(r, 2, 3, 1); }, "58 02 03 01", false, false,
                    false, false},
        // A read-back asks for the block the write was for, at its chip.
        BuilderCase{"ReadBack",
                    [](PacketRequest r) { return ReadBackRequest(WriteBlockRequest(r, 4, 0x0102, BlockOf(0x10))); },
                    "52 04 01 02" + kWriteHead.mid(11), true, false, false, true}),
    CaseName());

// The reply flags a kind does not name stay as the request it starts from
// has them: an EOT sent while a query still waits for its chip info waits on,
// and a bus switch keeps the received bytes of the request it goes before.
TEST(Requests, KindsWithoutAReplyPacketLeaveWhatTheyDoNotName) {
  PacketRequest waiting = QueryRequest(Leftover(), 0);
  const PacketRequest eot = EotRequest(waiting, 1);
  EXPECT_TRUE(eot.awaitingChipInfo && eot.receiving);
  const PacketRequest sw = SwitchRequest(ReadBlockRequest(waiting, 1, 0), 0, 2, 1);
  EXPECT_FALSE(sw.awaitingBlock || sw.awaitingChipInfo || sw.awaitingQbxInfo);
  EXPECT_TRUE(sw.receiving);
  ExpectNoReply(waiting);
  EXPECT_FALSE(waiting.awaitingBlock || waiting.awaitingChipInfo || waiting.awaitingQbxInfo || waiting.receiving);
}

}  // namespace
}  // namespace orvane::test
