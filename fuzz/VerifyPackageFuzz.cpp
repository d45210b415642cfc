// Package files of any shape through the verifier. The first byte switches the
// lockdown check against a locked instrument on (bit 0); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzProgram.h"
#include "transfer/VerifyPackage.h"

namespace {

class LockedInstrument : public orvane::LockdownSource {
 public:
  bool ReadLockdownSection(orvane::InstrumentLockdown& lockdown) override {
    orvane::LockdownInputs owner;
    owner.password = QStringLiteral("owner");
    owner.contactText = QStringLiteral("contact");
    owner.lockFlags = {1, 0, 0, 0x8000};
    lockdown.fields = orvane::ParseLockdownRecord(orvane::LocalGenerateLockDownString(owner, 64, false));
    lockdown.sectionVersion = 1;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static LockedInstrument instrument;
  orvane::VerifyPackageRequest request;
  request.fileName = QStringLiteral("fuzz.efs");
  request.expectedProductType = 16;
  request.checkLockdown = data[0] & 1;
  request.instrumentVersion = {5, 5, 0, 1, 0};
  request.instrumentSerial = 1234;
  request.lockdown = &instrument;
  orvane::VerifyPackageContent(orvane::fuzz::TheProgram(), request,
                               QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
  return 0;
}
