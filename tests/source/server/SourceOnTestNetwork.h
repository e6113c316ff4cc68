#pragma once

#include <QJsonObject>
#include <QString>

class SourceProcess;

namespace OrvaneTest {
class StandIn;
}

// OrvaneSource following the master stand-in on a test network.

// The master stand-in's model of one library ("dump"); empty when none came.
QJsonObject masterLibraryModel(OrvaneTest::StandIn& master, const QString& uuid);

// Starts the program, waits until the master stand-in sees it connect from
// `address`, and adds a music folder library "Music" of `folder`; the new
// library's id, or empty when any step failed.
QString startWithMusicFolder(SourceProcess& source, OrvaneTest::StandIn& master,
                             const QString& address, const QString& folder);

// Empty when the master stand-in's copy of the library equals the library
// file (not resyncing, the same stamp, every track with the same fields);
// otherwise why not.
QString masterDiffers(OrvaneTest::StandIn& master, const QString& uuid, const QString& dbFile);

// Waits until masterDiffers() is empty; false, with the last reason in
// `why`, after timeoutMs.
bool waitForMasterCopy(OrvaneTest::StandIn& master, const QString& uuid, const QString& dbFile,
                       QString& why, int timeoutMs = 300000);
