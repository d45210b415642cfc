// CRC-16 throughput beside zlib's crc32 on the same buffer: the table-driven
// CRC should run at memory speed, in the same league as crc32.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

#include "link/Crc16.h"

namespace {

QByteArray RandomBuffer(qsizetype size) {
  QByteArray bytes(size, '\0');
  // The fixed seed 7 gives every benchmark and every run the same bytes.
  std::mt19937 random(7);
  // Each 32-bit output is narrowed to its low 8 bits.
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

void BM_Crc16(benchmark::State& state) {
  const QByteArray buffer = RandomBuffer(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(orvane::Crc16(buffer));
  state.SetBytesProcessed(state.iterations() * buffer.size());
}

void BM_Crc16Bitwise(benchmark::State& state) {
  const QByteArray buffer = RandomBuffer(state.range(0));
  for (auto _ : state) {
    uint16_t reg = 0;
    // One Crc16Step per byte from a register of 0: the baseline Crc16 is measured against.
    for (char b : buffer) reg = orvane::Crc16Step(reg, static_cast<uint8_t>(b));
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(state.iterations() * buffer.size());
}

void BM_ZlibCrc32(benchmark::State& state) {
  const QByteArray buffer = RandomBuffer(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(buffer.constData()), buffer.size()));
  state.SetBytesProcessed(state.iterations() * buffer.size());
}

}  // namespace

// The 64-byte buffer shows the cost per call, the 1 MiB one the throughput.
BENCHMARK(BM_Crc16)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Crc16Bitwise)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(1 << 20);
// BENCHMARK_MAIN supplies main(); this file defines none.
BENCHMARK_MAIN();
