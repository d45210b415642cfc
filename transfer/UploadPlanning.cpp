#include "shell/Program.h"
#include "transfer/UploadWork.h"

namespace orvane {

bool PlanUpload(Program& program, UploadWork&) {
  StopTransferJob(program, QStringLiteral("Uploading packages is not available yet."));
  return false;
}

}  // namespace orvane
