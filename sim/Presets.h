// The instruments the simulator can play, by name: identities, versions and
// memory contents that fit the demo catalogue.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "sim/Contents.h"
#include "sim/Model.h"

namespace orvane::sim {

struct PresetInfo {
  QString name;
  QString description;
};

inline const QString kDefaultPreset = QStringLiteral("efis-r4");

std::vector<PresetInfo> Presets();

// Nothing for a name that is not a preset. A firmware version given builds
// the same unit as it would be with that firmware loaded: the firmware's
// sections and version entry change, the unit's own data stays.
std::optional<InstrumentModel> BuildPreset(const QString& name, const std::optional<FirmwareVersion>& firmware = {});

}  // namespace orvane::sim
