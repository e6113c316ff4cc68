#pragma once

class QTcpServer;

// Keeps a listener accepting through a shortage of file descriptors: on
// such an accept error Qt pauses accepting and never resumes by itself, so
// the listener would stay deaf until restart. Retries every `retryMs` while
// the error lasts, with a warning at most every few seconds.
namespace AcceptGuard {

void keepAccepting(QTcpServer* server, int retryMs = 100);

// Raises the soft limit of open file descriptors to the hard limit; a
// program that serves the network calls it at start. False when it could
// not be raised.
bool raiseDescriptorLimit();

}
