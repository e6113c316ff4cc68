#pragma once

#include <QSharedPointer>
#include <QString>

#include <functional>

class Node;

// The desktop source program on this computer, as the client sees it. All
// three run on the main thread and block it while they work.

// Whether discovery knows a desktop source node on this computer. The answer
// follows discovery, not the process table: a source that was just started
// counts as running once its announcement has been heard.
bool isLocalSourceRunning();

// Starts the installed desktop source, detached, its standard channels on the
// null device, and records its process so that a later client run can stop it
// too. A source recorded by an earlier start that still runs is ended first
// (SIGTERM, 3000 ms, SIGKILL), so that a user never has two. False, with a
// warning, when the program could not be started. It does not wait for the
// new source's announcement.
bool startLocalSource();

// Asks the local source node to "shutdown" and then makes sure the recorded
// process ends: up to 3000 ms after an answer, then SIGTERM, 3000 ms more,
// then SIGKILL. True when the call could be made (a local source node was
// known), whether or not it was answered; the recorded process is stopped
// either way, whether or not discovery has seen it. A recorded id that now
// names no desktop source of this user is left alone.
bool stopLocalSource();

namespace LocalSourceControl {

using NodeProvider = std::function<QSharedPointer<Node>()>;

// Where the local source node comes from; by default the main window's
// discovery (DCMainWindow::localSourceNode()). An empty provider restores it.
void setNodeProvider(const NodeProvider& provider);
QSharedPointer<Node> localSourceNode();

// Whether the process recorded by the last start still runs as this user's
// desktop source, whether or not discovery has seen it (without a network
// it never does).
bool recordedSourceRuns();

// The program that startLocalSource() runs: "OrvaneSource" in the folder of
// the running program unless replaced (tests). An empty path restores it.
void setProgram(const QString& path);
QString program();

// How long the source gets to end after an answered "shutdown", and after
// SIGTERM.
constexpr int END_GRACE_MS = 3000;

}
