// The simulator's transcript: every packet and control code in and out, with
// the time since the simulator started, one line each. Support reads it
// beside the program's debug log; tests read it to see what crossed the line.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

namespace orvane::sim {

// Line form: "<seconds with microseconds> <dir> <what>[ <hex>]" where dir is
// "<-" for bytes from the program, "->" for bytes to it and "--" for events
// of the instrument ("-- FAULT nak", "-- WAKE", "-- RESTART").
class Transcript {
 public:
  bool Open(const QString& path, QString& error);
  bool IsOpen() const { return file_.isOpen(); }
  void Write(int64_t sinceStartUs, const char* direction, const QByteArray& what, const QByteArray& bytes = {});

 private:
  QFile file_;
};

}  // namespace orvane::sim
