// The search for an instrument while no action runs: cycles through the ports
// (or stays on a held one), starting with the one where an instrument was last
// found and passing over those the port map marks never to be searched, listens two seconds on each that opens, and once an instrument's line
// output is seen watches for a second of silence, after which it starts over. Each Step does a bounded piece of work, so an action
// posted to the link thread never waits long.
#pragma once

#include <QString>
#include <cstdint>

namespace orvane {

class Program;

class PortSearch {
 public:
  explicit PortSearch(Program& program) : program_(program) {}
  void Step();

 private:
  enum class State { Start, Seek, Listen, Watch };
  // Opens the first port that opens from first on (the held port with hold)
  // and listens there.
  void Seek(int first);

  Program& program_;
  State state_ = State::Start;
  int64_t until_ = 0;  // end of the listening time, or of the allowed silence
  QString loggedError_;  // the last reason a held port would not open, as logged
};

}  // namespace orvane
