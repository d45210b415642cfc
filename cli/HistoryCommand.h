// The service history on the command line: the records, filtered, as a
// table or as JSON, and the logbook entry of one record.
#pragma once

#include "cli/Invocation.h"

namespace orvane::cli {

void HistoryOptions(QCommandLineParser& parser);
int HistoryCommand(Invocation& in);

}  // namespace orvane::cli
