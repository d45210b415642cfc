// The upload options of ours that the settings file has no line for (its
// format is fixed): verify after write and the summary before uploading.
// Kept as "name=true|false" lines in "UploadOptions.ini" beside the settings
// file; a missing file or line leaves the option off.
#pragma once

#include <QString>

namespace orvane {

struct UploadOptions {
  bool verifyAfterWrite = false;
  bool showChanges = false;
};

QString UploadOptionsPath(const QString& dataFolder);
UploadOptions ReadUploadOptions(const QString& path);
// False with the reason when the file could not be written.
bool WriteUploadOptions(const QString& path, const UploadOptions& options, QString* error);

}  // namespace orvane
