// The last check before an upload writes: the instrument must still say what
// it is, and say it as the rules of the package pass allowed. Judged on the
// finished chip images, so that every way a package can touch an identity
// entry (a record of values, a block record of the same type, a record on a
// chip the instrument lacks, a full restore that does not bring it) is met.
#include "device/Datamap.h"
#include "link/Connection.h"
#include "link/SafeMsgBox.h"
#include "shell/Catalogue.h"
#include "shell/Program.h"
#include "transfer/TransferJob.h"
#include "transfer/UploadWork.h"

namespace orvane {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Shown(const IdentityItem& item, int index) {
  if (item.value.isEmpty()) return QStringLiteral("none");
  return index == kProductTypeItem ? ProductName(item.value.toInt()) : item.value;
}

}  // namespace

bool KeepsIdentity(Program& program, const InstrumentIdentity& before, const UploadWork& work) {
  const InstrumentIdentity after = IdentityOf(program.link.chips);
  QStringList changes;
  bool lost = false;
  for (size_t i = 0; i < after.size(); ++i) {
    const IdentityItem& was = before[i];
    const IdentityItem& will = after[i];
    if (was.value == will.value) continue;
    // A value the rules accepted; a product type, which no rule judges, only
    // where the instrument had none.
    const auto ruled = work.ruledIdentity.find(will.type);
    const bool accepted = !will.value.isEmpty() && will.entry && ruled != work.ruledIdentity.end() &&
                          *will.entry == ruled->second && (int(i) != kProductTypeItem || was.value.isEmpty());
    if (accepted) continue;
    lost = lost || will.value.isEmpty();
    changes << QStringLiteral("- ") + will.what + QStringLiteral(": ") + Shown(was, int(i)) + QStringLiteral(" -> ") +
                   Shown(will, int(i));
  }
  if (changes.isEmpty()) return true;
  const QString text = QStringLiteral("This upload would change what the instrument says it is:") + kCrLf +
                       changes.join(kCrLf) + kCrLf + kCrLf +
                       (lost ? QStringLiteral("An instrument without these entries cannot be matched to its backups "
                                              "or its firmware.")
                             : QStringLiteral("No rule of this program allows these changes from this file."));
  program.Log(QStringLiteral("Identity check: ") + text);
  if (!program.settings.powerUserMode) {
    StopTransferJob(program, text + kCrLf + QStringLiteral("Nothing has been written."));
    return false;
  }
  if (SafeMsgBox(program, text + kCrLf + kCrLf + QStringLiteral("Are you SURE you want to make these changes?"),
                 Mb::YesNo | Mb::DefaultButton2, QStringLiteral("Are you SURE?")) != MbAnswer::Yes) {
    StopTransferJob(program, QStringLiteral("Upload Canceled"), AbortKind::Canceled);
    return false;
  }
  program.Log(QStringLiteral("User chose to change the instrument's identity anyway"));
  return true;
}

}  // namespace orvane
