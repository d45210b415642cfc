/*
 * Builds an isolated setting for a Program under test. A scratch copy of the data folder serves as
 * the program folder, and APPDATA points at a scratch folder until the environment is destroyed.
 * It also adds small helpers for the product list and for whole-file reads and writes.
 */
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace orvane::test {

namespace {

// Copy results are not checked, and QFile::copy does not overwrite a file that already exists.
void CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
    if (it.fileInfo().isDir())
      QDir().mkpath(target);
    else
      QFile::copy(source, target);
  }
}

}  // namespace

// The old APPDATA is captured before the constructor body changes it. A null value means the
// variable was unset.
TestEnvironment::TestEnvironment() : oldAppData_(qgetenv("APPDATA")) {
  CopyTree(QStringLiteral(ORVANE_SOURCE_DATA), programFolder());
  QDir().mkpath(appData());
  qputenv("APPDATA", appData().toLocal8Bit());
}

TestEnvironment::~TestEnvironment() {
  // isNull separates an unset variable, which is removed again, from one that was set, even if
  // empty, which is restored.
  if (oldAppData_.isNull())
    qunsetenv("APPDATA");
  else
    qputenv("APPDATA", oldAppData_);
}

// env is declared first, so the program folder and APPDATA already exist when Program is created
// here.
TestProgram::TestProgram() {
  system.executableFolder = env.programFolder();
  program = std::make_unique<Program>(ui, system, clock);
}

int IndexOfProductType(const Program& program, int type) {
  const auto& products = program.mainWindow.products;
  for (int i = 0; i < products.size(); ++i)
    if (products[i].type == type) return i;
  return -1;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // An unreadable file and an empty file both give an empty array.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failed ASSERT_TRUE returns only from WriteAll, so the calling test keeps running with the
  // failure already recorded.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

}  // namespace orvane::test
