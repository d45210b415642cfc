#include "link/PortSearch.h"

#include "link/PortControl.h"
#include "platform/PortMap.h"
#include "shell/Program.h"

namespace orvane {

namespace {

constexpr int kListenMs = 2000;
constexpr int kSilenceMs = 1000;
constexpr int kSliceMs = 100;
// Without any port to open, wait a little before trying all of them again.
constexpr int kNoPortPauseMs = 500;

}  // namespace

void PortSearch::Step() {
  Program& p = program_;
  LinkState& link = p.link;
  if (link.loaderMode || link.linkConnected || link.portReleased) {
    state_ = State::Start;
    p.clock.SleepMs(kSliceMs);
    return;
  }
  if (link.restartSearch) {
    link.restartSearch = false;
    state_ = State::Start;
  }
  const int64_t now = p.clock.MonotonicMs();
  switch (state_) {
    case State::Start:
      // The search begins again where it left an instrument: the port of the
      // connection that just ended, or the one that fell silent. Starting
      // over at port 1 would take the port number away from the instrument
      // for two seconds per other port that opens, and an action started
      // meanwhile would first wake nothing there (some 25 s of retries).
      link.instrumentFound = false;
      state_ = State::Seek;
      Seek(p.settings.commPortNumber);
      return;
    case State::Seek: Seek(NextPortNumber(p.settings.commPortNumber)); return;
    case State::Listen:
      ServeReceivedBytes(p, static_cast<int>(std::min<int64_t>(kSliceMs, std::max<int64_t>(until_ - now, 0))));
      if (link.instrumentFound) {
        state_ = State::Watch;
        until_ = p.clock.MonotonicMs() + kSilenceMs;
      } else if (p.clock.MonotonicMs() >= until_) {
        state_ = State::Seek;
      }
      return;
    case State::Watch:
      if (ServeReceivedBytes(p, kSliceMs)) until_ = p.clock.MonotonicMs() + kSilenceMs;
      if (p.clock.MonotonicMs() >= until_) state_ = State::Start;
      return;
  }
}

void PortSearch::Seek(int first) {
  Program& p = program_;
  LinkState& link = p.link;
  const bool hold = p.settings.holdPort;
  bool opened = false;
  DeniedPorts denied;
  if (hold) {
    opened = OpenPort(p, PortMap::InRange(p.settings.commPortNumber));
  } else {
    // The circle below ends where it began, so it must begin on it. Ports
    // marked in the port map as never to be searched are passed over.
    first = PortMap::InRange(first);
    PortMap map;
    map.Load(PortMap::FilePath(p.dataFolder));
    int n = first;
    do {
      if (!map.NeverSearch(n)) {
        opened = OpenPort(p, n);
        if (!opened) denied.Note(p, n);
      }
      if (!opened) n = NextPortNumber(n);
    } while (!opened && n != first);
    if (!opened) ClosePort(p);  // a port open before may be one never to search now
    p.settings.commPortNumber = n;
  }
  const QString number = QString::number(p.settings.commPortNumber);
  if (!opened) {
    if (!hold && !denied.Empty()) {
      // Not a program holding the ports but this user's rights: say which
      // group to join (the port label's tip names the ports and the command).
      const QString advice = denied.Advice();
      if (advice != loggedError_) p.Log(advice);
      loggedError_ = advice;
      p.ui.SetPortLabel(QStringLiteral("Comm: (auto)"), advice);
      p.ui.SetCommStatus(QStringLiteral("Can't find a serial port this user may open: join ") + denied.GroupsText() +
                         QStringLiteral(", then log in again."));
    } else if (hold) {
      // Why the held port will not open (permission, busy, missing) goes to the
      // log once, and stays on the port label's tool tip.
      if (link.lastOpenError != loggedError_) p.Log(link.lastOpenError);
      loggedError_ = link.lastOpenError;
      p.ui.SetPortLabel(QStringLiteral("Comm: ") + number, link.lastOpenError);
      p.ui.SetCommStatus(QStringLiteral("Can't open comm ") + number +
                         QStringLiteral(". Please close any programs which may be using a comm or serial port."));
    } else {
      p.ui.SetCommStatus(QStringLiteral(
          "Can't find a serial port. Please close any programs which may be using a comm or serial port."));
    }
    p.clock.SleepMs(kNoPortPauseMs);
    return;
  }
  p.ui.SetPortLabel(QStringLiteral("Comm: ") + number, QString());
  p.ui.SetCommStatus(hold ? QStringLiteral("Please connect power on your instrument, and connect it to comm ") + number +
                                QStringLiteral(" on this computer")
                          : QStringLiteral("Please connect power on your instrument, and connect it to a serial port "
                                           "on this computer"));
  state_ = State::Listen;
  until_ = p.clock.MonotonicMs() + kListenMs;
}

}  // namespace orvane
