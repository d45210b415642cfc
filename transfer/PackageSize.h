// The largest package file an instrument could need, and the refusal of a
// larger one before it is read.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

// Seven chips of 65 536 blocks of 64 bytes, each block a line of hex (twice
// its bytes), and as much again for record headers, names and spacing. A
// file beyond it (say, a backup with a long tail of zero bytes) is no
// package of any instrument, and reading it whole could exhaust the memory.
constexpr qint64 kMaxPackageBytes = qint64(7) * 65536 * 64 * 2 * 2;

// Nothing when a file of that many bytes may be read as a package.
inline std::optional<QString> PackageSizeRefusal(qint64 fileBytes) {
  if (fileBytes <= kMaxPackageBytes) return std::nullopt;
  return QStringLiteral("This file is too large to be a firmware package: it holds ") + QString::number(fileBytes) +
         QStringLiteral(" bytes, and the whole flash of any instrument needs no more than ") +
         QString::number(kMaxPackageBytes) + QStringLiteral(" bytes in a package.");
}

}  // namespace orvane
