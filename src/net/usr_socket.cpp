#include "net/usr_socket.h"

#include "core/configuration.h"

#include <algorithm>
#include <cmath>

namespace orv::net {

usrSocket::usrSocket() : cmSocket(std::make_unique<clsSocketMaster>()) {
  tmrConnectionTimeout.setAction([this] { tmrConnectionTimeout_Timer(); });

  SocketEvents& inner = cmSocket->events;
  inner.CloseSck = [this] { core::raiseWhileAlive(alive_, events.CloseSck); };
  inner.Connect = [this] { core::raiseWhileAlive(alive_, events.Connect); };
  inner.ConnectionRequest = [this](int requestID) {
    core::raiseWhileAlive(alive_, events.ConnectionRequest, requestID);
  };
  inner.DataArrival = [this](int bytesTotal) { core::raiseWhileAlive(alive_, events.DataArrival, bytesTotal); };
  // The handler works on the socket's own arguments, so the description and the display
  // choice it leaves go back to the socket.
  inner.Error = [this](SocketErrorEventArgs& error) { core::raiseWhileAlive(alive_, events.Error, error); };
  inner.SendComplete = [this] { core::raiseWhileAlive(alive_, events.SendComplete); };
  inner.SendProgress = [this](int bytesSent, int bytesRemaining) {
    core::raiseWhileAlive(alive_, events.SendProgress, bytesSent, bytesRemaining);
  };
}

void usrSocket::keepSendingAtInputEnd() {
  cmSocket->events.InputEnded = [this] { core::raiseWhileAlive(alive_, events.InputEnded); };
}

usrSocket::~usrSocket() {
  alive_.end();
}

void usrSocket::StartConnectionTimeoutTimer() {
  tmrConnectionTimeout.stop();
  // Halves to even, as every whole number the tuning parameters make.
  const double milliseconds = std::nearbyint(core::gConfiguration.AdvancedParameters.HTTP_KEEP_ALIVE_TIMEOUT * 1000.0);
  tmrConnectionTimeout.setInterval(static_cast<int>(std::max(milliseconds, 1.0)));
  bytesSentAtTimerStart_ = cmSocket->BytesSent();
  tmrConnectionTimeout.start();
}

void usrSocket::StopConnectionTimeoutTimer() {
  tmrConnectionTimeout.stop();
}

void usrSocket::tmrConnectionTimeout_Timer() {
  tmrConnectionTimeout.stop();
  // A response still leaving is not idleness: wait another interval as long as each one
  // moves data. That holds between two blocks of a file too, when nothing is queued for
  // the moment because the next block is still on its way. A peer that takes nothing for a
  // whole interval is closed like any silent one. (The total is compared for a change, not
  // a rise: a new response sets it back to 0 when it starts.)
  const double sent = cmSocket->BytesSent();
  if (sent != bytesSentAtTimerStart_) {
    bytesSentAtTimerStart_ = sent;
    tmrConnectionTimeout.start();
    return;
  }
  core::raiseWhileAlive(alive_, events.CloseSck);
}

}  // namespace orv::net
