/*
 * Holds a simulated instrument's flash as one byte array per chip, moved out of the model. Create
 * can bind those arrays to an image file and builds the bus devices the same way. Each WriteBlock
 * changes memory first and then reaches the file through Persist, which does nothing unless
 * AttachImage has opened the image. Boot reads the version back from chip 0's datamap and empties
 * data log rings marked for clearing.
 */
#include "sim/Device.h"

#include <QDir>
#include <QSaveFile>

#include "device/FirmwareVersion.h"
#include "device/SectionTypes.h"
#include "sim/Packages.h"

namespace orvane::sim {

namespace {

// Sixteen characters repeated four times. A ring whose first block reads exactly this is emptied
// at the next Boot.
const QByteArray kLogClearPattern = QByteArray("REINITIALIZE ME ").repeated(4);

}  // namespace

Device::Device(InstrumentModel instrument) : model_(std::move(instrument)) {
  // Chips given no flash, or too little, are filled with 0xFF up to blockCount blocks; longer
  // flash is cut to fit.
  flash_ = std::move(model_.flash);
  model_.flash.clear();
  flash_.resize(model_.chips.size());
  for (size_t i = 0; i < flash_.size(); ++i) flash_[i].resize(model_.chips[i].blockCount * kBlockBytes, '\xFF');
}

std::unique_ptr<Device> Device::Create(InstrumentModel instrument, const QString& imageDir, bool fresh, QString& error) {
  // Bus devices are taken out and each built recursively with the same folder and fresh flag. One
  // failure returns null for the whole instrument.
  std::vector<InstrumentModel> busModels = std::move(instrument.busDevices);
  instrument.busDevices.clear();
  std::unique_ptr<Device> device(new Device(std::move(instrument)));
  if (!imageDir.isEmpty()) {
    const QString name = device->model_.slug + QStringLiteral("_sn") + QString::number(device->model_.serial) +
                         QStringLiteral(".img");
    if (!device->AttachImage(QDir(imageDir).filePath(name), fresh, error)) return nullptr;
  }
  for (InstrumentModel& busModel : busModels) {
    std::unique_ptr<Device> busDevice = Create(std::move(busModel), imageDir, fresh, error);
    if (!busDevice) return nullptr;
    device->bus_.push_back(std::move(busDevice));
  }
  return device;
}

const ChipModel* Device::Chip(int chip) const {
  return chip >= 0 && chip < ChipCount() ? &model_.chips[chip] : nullptr;
}

QByteArray Device::ImageHeader() const {
  QByteArray sizes;
  // E.g. "blocks=512,64" for two chips. An image made for other chips fails the header comparison.
  for (const ChipModel& chip : model_.chips) sizes += (sizes.isEmpty() ? "" : ",") + QByteArray::number(chip.blockCount);
  return "ORVANE-SIM-IMAGE 1 " + model_.slug.toLatin1() + " type=" + QByteArray::number(model_.productType) +
         " serial=" + QByteArray::number(model_.serial) + " blocks=" + sizes + "\n";
}

bool Device::AttachImage(const QString& path, bool fresh, QString& error) {
  const QByteArray header = ImageHeader();
  // QSaveFile replaces the file only on commit, so a failed write leaves any old image untouched.
  if (fresh || !QFile::exists(path)) {
    QSaveFile out(path);
    bool ok = out.open(QIODevice::WriteOnly) && out.write(header) == header.size();
    for (const QByteArray& chip : flash_) ok = ok && out.write(chip) == chip.size();
    if (!ok || !out.commit()) {
      error = QStringLiteral("cannot write the image file %1: %2").arg(path, out.errorString());
      return false;
    }
  }
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadWrite)) {
    error = QStringLiteral("cannot open the image file %1: %2").arg(path, file->errorString());
    return false;
  }
  if (file->readLine(header.size() + 1) != header) {
    error = QStringLiteral("the image file %1 belongs to another instrument; start with --fresh to replace it").arg(path);
    return false;
  }
  // Chips sit back to back after the header. Each chip's start is kept for Persist, and an
  // existing image's bytes replace the model's flash.
  qint64 offset = header.size();
  for (QByteArray& chip : flash_) {
    chipOffsets_.push_back(offset);
    const QByteArray stored = file->read(chip.size());
    if (stored.size() != chip.size()) {
      error = QStringLiteral("the image file %1 is cut short; start with --fresh to replace it").arg(path);
      return false;
    }
    chip = stored;
    offset += chip.size();
  }
  image_ = std::move(file);
  return true;
}

void Device::Persist(int chip, int offset, int size) {
  if (!image_) return;
  image_->seek(chipOffsets_[chip] + offset);
  // Flushing after each write lets it survive a restart.
  image_->write(flash_[chip].constData() + offset, size);
  image_->flush();
}

QByteArray Device::ReadBlock(int chip, int block) const { return flash_[chip].mid(block * kBlockBytes, kBlockBytes); }

void Device::WriteBlock(int chip, int block, const QByteArray& data, int byteCount) {
  const ChipModel& model = model_.chips[chip];
  int sectorStart = 0;
  for (const SectorRun& run : model.sectors) {
    // sectorStart counts blocks. With four-block sectors the starts are 0, 4, 8, so writing block
    // 4 erases blocks 4 to 7 first, while block 5 erases nothing. A chip without sector runs never
    // erases.
    const int blocksPerSector = (1 << run.exponent) / kBlockBytes;
    for (int k = 0; k < run.count; ++k, sectorStart += blocksPerSector) {
      if (sectorStart == block) {
        flash_[chip].replace(block * kBlockBytes, blocksPerSector * kBlockBytes,
                             QByteArray(blocksPerSector * kBlockBytes, '\xFF'));
        Persist(chip, block * kBlockBytes, blocksPerSector * kBlockBytes);
      }
    }
  }
  flash_[chip].replace(block * kBlockBytes, byteCount, data.left(byteCount));
  // Only byteCount bytes change, yet the whole block is persisted.
  Persist(chip, block * kBlockBytes, kBlockBytes);
}

Device* Device::BusDevice(int index) const {
  return index >= 1 && index <= BusDeviceCount() ? bus_[index - 1].get() : nullptr;
}

void Device::Boot() {
  resetUntilUs_.fill(0);
  // The firmware names the version its datamap carries, which an upload may
  // have changed since the last start.
  if (!model_.chips.empty() && model_.chips[0].present) {
    // If several version entries exist, the last one read sets model_.version.
    for (const DatamapEntry& e : ReadDatamap(model_.chips[0], flash_[0]))
      if (e.type == kVersionRecordType)
        model_.version = FormatVersion(VersionFromValues(e.values[0], e.values[1], e.values[2], e.values[3]));
  }
  for (const LogRing& ring : model_.logRings) {
    if (ReadBlock(ring.chip, ring.start) != kLogClearPattern) continue;
    // Going through WriteBlock persists the clearing and erases sectors whose first block is
    // rewritten.
    for (int b = 0; b < ring.blocks; ++b) WriteBlock(ring.chip, ring.start + b, QByteArray(kBlockBytes, '\xFF'));
  }
  for (auto& device : bus_) device->Boot();
}

}  // namespace orvane::sim
