// Codec kernels: a 4 MiB data log area decoded into CSV, and a full checklist
// image built and parsed again.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "config/ChecklistImage.h"
#include "datalog/LogCsv.h"
#include "fuzz/FuzzProgram.h"
#include "link/HexText.h"
#include "tests/datalog/LogGenerator.h"

namespace {

using orvane::test::GenField;
using orvane::test::GenType;

// 4 << 20 = 4 194 304 bytes.
constexpr int kAreaBytes = 4 << 20;
constexpr int kRecordBytes = 32;

// Four record types of a typical engine monitor, ten fields each.
QVector<GenType> EngineTypes() {
  QVector<GenType> types;
  for (int t = 0; t < 4; ++t) {
    GenType type{t + 1, "EMS", {}};
    for (int f = 0; f < 10; ++f)
      type.fields << GenField{1 + 3 * f, 2 + f % 2, 0, uint16_t(f % 3 ? 0xFFFF : 0x0FFF), f % 4, "FIELD" + QByteArray::number(f)};
    types << type;
  }
  return types;
}

void BM_DatalogAreaToCsv(benchmark::State& state) {
  const int headerBlocks = 8;
  // 4 194 304 / 64 = 65 536.
  const int areaBlocks = kAreaBytes / 64;
  QByteArray section = orvane::test::HeaderV4(EngineTypes(), headerBlocks, headerBlocks, areaBlocks);
  QByteArray area;
  area.reserve(kAreaBytes);
  // The loop stops once another 32-byte record would pass the area's end, so it runs 131 072
  // times.
  for (int i = 0; area.size() + kRecordBytes <= kAreaBytes; ++i) {
    QByteArray body;
    // 31 body bytes, b = 1..31, each masked to 0..127; for i = 0 and b = 1 the byte is 13.
    for (int b = 1; b < kRecordBytes; ++b) body += char((i * 7 + b * 13) & 0x7F);
    // The type cycles 1, 2, 3, 4, one for each type EngineTypes built.
    area += orvane::test::Record(kRecordBytes, 1 + i % 4, body);
  }
  // leftJustified pads any shortfall with 0xFF up to kAreaBytes; it does not cut a longer area.
  section += area.leftJustified(kAreaBytes, '\xFF');
  // The hex text is built once, outside the timed loop, so each iteration times only the header
  // parse, the unwrap and the CSV write.
  const QByteArray hex = orvane::BytesToHex(section);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bench_datalog.csv"));
  for (auto _ : state) {
    orvane::LogLayout layout;
    layout.formatVersion = 4;
    layout.sectionBlocks = headerBlocks;
    // A true result is taken as the error here, as it is for WriteLogCsv below.
    if (orvane::ParseLogHeader(hex, layout)) state.SkipWithError("header");
    const QByteArray records = orvane::UnwrapLog(orvane::PrimaryLogRecords(hex, layout), -1, layout);
    if (orvane::WriteLogCsv(layout, records, path, {})) state.SkipWithError("csv");
  }
  // The throughput counts only the area's raw bytes, not the header or the hex text.
  state.SetBytesProcessed(state.iterations() * kAreaBytes);
}
BENCHMARK(BM_DatalogAreaToCsv)->Unit(benchmark::kMillisecond);

void BM_ChecklistImageBuildAndParse(benchmark::State& state) {
  orvane::Program& program = orvane::fuzz::TheProgram();
  // 0 or 1, from the two Arg() registrations below.
  const int format = int(state.range(0));
  orvane::ChecklistTables tables;
  const QString line = QStringLiteral("CHECK FUEL QUANTITY AND SELECTOR: BOTH  ");
  for (int m = 0; m < orvane::kChecklistMenus; ++m) {
    tables.menuNames[m] = QStringLiteral("MENU%1").arg(m);
    for (int p = 0; p < orvane::kChecklistPages; ++p) {
      tables.pageNames[m][p] = QStringLiteral("PG%1%2").arg(m).arg(p);
      // Every page gets kChecklistMaxLines copies of the line, each ending in CRLF.
      for (int l = 0; l < orvane::kChecklistMaxLines; ++l) tables.pageTexts[m][p] += line + QStringLiteral("\r\n");
    }
  }
  qsizetype bytes = 0;
  for (auto _ : state) {
    const QByteArray image = orvane::BuildChecklistImage(tables, format);
    orvane::ChecklistTables back;
    if (!orvane::ParseChecklistImage(program, back, image, format)) state.SkipWithError("parse");
    // The counter keeps the last iteration's size, halved.
    bytes = image.size() / 2;
    // Keeps the parsed tables from being optimised away along with the parse.
    benchmark::DoNotOptimize(back);
  }
  state.counters["image_bytes"] = double(bytes);
}
BENCHMARK(BM_ChecklistImageBuildAndParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
