// One of the running copies of the concurrency test: stores COUNT records,
// one at a time as actions would, in the history of DATAFOLDER (and of the
// shared database ADDRESS, when given). Exit code 0 when every record went
// where it was meant to go.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "history/ServiceHistory.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 3) return 2;
  const orvane::HistoryPlace place = orvane::HistoryPlaceIn(args[1], args.value(3));
  const int count = args[2].toInt();
  for (int i = 0; i < count; ++i) {
    orvane::ServiceRecord record = orvane::CommonRecordFields();
    record.action = QStringLiteral("Detect Firmware Version");
    record.serial = static_cast<int>(QCoreApplication::applicationPid() % 100000);
    record.result = orvane::kResultSucceeded;
    const QString notice = orvane::StoreRecords(place, {record}, orvane::HistoryDatabase::kBusyTimeoutMs);
    if (!notice.isEmpty()) {
      std::fprintf(stderr, "%s\n", notice.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
