#pragma once

#include <QString>

// What the user reads when a start of the server leaves nothing listening.
namespace orv::desktop {

// The message of a failed start on the port text of the configuration: the port and the
// system's reason, then what to do about it. errorNumber is the socket layer's (Winsock)
// number of the failure, 0 for none: a port held by another program asks for another
// port; a port below 1024 refused for want of rights asks for one from 1024 up.
QString fnctStartFailureMessage(const QString& port, int errorNumber, const QString& reason);

}  // namespace orv::desktop
