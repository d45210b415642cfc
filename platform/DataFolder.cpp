#include "platform/DataFolder.h"

#include <QDir>

namespace orvane {

QString DataFolderPath() {
  QString base = qEnvironmentVariable("APPDATA");
  if (base.isEmpty()) {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and would depend on
    // the current directory, so it is ignored.
    base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  }
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base + QStringLiteral("Orvane Support/");
}

}  // namespace orvane
