// One simulated instrument as it lives while the simulator runs: its flash
// (kept in an image file when a folder is given, so writes survive a
// restart), the reset state of its chips and the devices on its bus.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/Model.h"
#include "sim/Wire.h"

namespace orvane::sim {

class Device {
 public:
  // Opens imageDir/<slug>_sn<serial>.img (one per bus device as well), or
  // makes it from the model's flash when it is missing or fresh is set. With
  // an empty imageDir the flash lives in memory only. Null with error set when
  // an image cannot be made or does not fit the model's chips.
  static std::unique_ptr<Device> Create(InstrumentModel instrument, const QString& imageDir, bool fresh, QString& error);

  const InstrumentModel& Model() const { return model_; }
  int ChipCount() const { return static_cast<int>(model_.chips.size()); }
  // Null for an index the instrument does not have.
  const ChipModel* Chip(int chip) const;
  QString ImagePath() const { return image_ ? image_->fileName() : QString(); }

  QByteArray ReadBlock(int chip, int block) const;
  // Writes the first byteCount bytes of data (a whole block normally; power
  // lost in mid-write leaves the rest as it was). On a chip with sectors,
  // writing the first block of a sector erases the whole sector first.
  void WriteBlock(int chip, int block, const QByteArray& data, int byteCount = kBlockBytes);

  int BusDeviceCount() const { return static_cast<int>(bus_.size()); }
  // index 1 to BusDeviceCount(); null otherwise.
  Device* BusDevice(int index) const;

  // The firmware starts: empties the data log rings it was asked to clear.
  void Boot();

  // A chip sent an end of transmission restarts and ignores packets meanwhile.
  void ResetChipUntil(int chip, int64_t untilUs) { resetUntilUs_[chip] = untilUs; }
  bool ChipResetting(int chip, int64_t nowUs) const { return resetUntilUs_[chip] > nowUs; }

 private:
  explicit Device(InstrumentModel instrument);
  bool AttachImage(const QString& path, bool fresh, QString& error);
  QByteArray ImageHeader() const;
  void Persist(int chip, int offset, int size);

  InstrumentModel model_;  // flash moved out into flash_
  std::vector<QByteArray> flash_;
  std::unique_ptr<QFile> image_;
  std::vector<qint64> chipOffsets_;
  std::array<int64_t, kMaxChips> resetUntilUs_{};
  std::vector<std::unique_ptr<Device>> bus_;
};

}  // namespace orvane::sim
