#pragma once

#include <QByteArray>

class QObject;

// The end of a connection the caller closed: what it was told was sent still goes, then
// the socket is shut down for sending and its peer's end awaited (for a while) before the
// descriptor is let go, so that the peer reads every byte rather than a reset.
namespace orv::platform::sockets {

// Shut down for sending and drain, or close at once when nothing is left to wait for.
void closeAfterOutput(int socket);

// Sends the output owed to the peer when the socket can take it, then closes as above.
void closeAfterOwedOutput(int socket, QByteArray owed, QObject* loop);

// Deletes the closes that ended while their pool was full.
void reapFinishedCloses();

}  // namespace orv::platform::sockets
