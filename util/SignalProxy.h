#pragma once

class QObject;

// Forwards every signal of source to the signal or slot of the same
// signature on target.
void proxySignals(QObject* source, QObject* target);
