// A service record as a printed logbook entry: one A4 page with the
// instrument, the work done, the firmware before and after, the package and
// its SHA-256, when and where, and lines for the technician's name,
// certificate number and signature, for a shop's paper records.
#pragma once

#include <QByteArray>
#include <QString>

#include "history/ServiceRecord.h"

namespace orvane {

// The page as PDF (Qt's own writer; it needs the GUI application).
QByteArray LogbookPdf(const ServiceRecord& record);

// The file name offered for it: "logbook_EFIS-R4_sn4660_2026-12-13.pdf".
QString LogbookPdfName(const ServiceRecord& record);

}  // namespace orvane
