#include "shell/Program.h"
#include "transfer/UploadWork.h"

namespace orvane {

bool FinishPlan(Program& program, UploadWork&) {
  StopTransferJob(program, QStringLiteral("Uploading packages is not available yet."));
  return false;
}

void ProgramUpload(Program& program, UploadWork&) {
  StopTransferJob(program, QStringLiteral("Uploading packages is not available yet."));
}

}  // namespace orvane
