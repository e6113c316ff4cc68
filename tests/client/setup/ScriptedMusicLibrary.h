/*
 * Getters hand back public fields that a test can change at any moment, so a view can be put into
 * a chosen state without a real library behind it. Edits go the other way: they are recorded and,
 * unless declined, written into the same fields that the getters read. Applying and deleting do
 * nothing here. Writing a field directly emits no signal.
 */
#pragma once

#include "BaseMusicLibrary.h"

#include <QStringList>

// A music library item whose answers a test or a screen sets by hand; it
// records the edits passed to it. setAvailable takes the value unless
// declineAvailable is set (as when the user says no to a question).
class ScriptedMusicLibrary : public BaseMusicLibrary
{
    Q_OBJECT
public:
    explicit ScriptedMusicLibrary(QObject* parent = nullptr)
        : BaseMusicLibrary(parent)
    {
    }

    bool isApplying() const override { return false; }
    QString libraryId() const override { return id; }
    bool askAndDelete() override { return false; }
    bool changesToApply() const override { return false; }
    void apply() override {}
    bool canSetAvailable() const override { return settable; }
    bool isAvailable() const override { return available; }
    bool isImporting() const override { return importing; }
    int importProgressMaximum() const override { return maximum; }
    int importProgressValue() const override { return value; }
    QString iconType() const override { return icon; }
    QString pathText() const override { return path; }
    QString name() const override { return libraryName; }
    QString subtext() const override { return sub; }
    QString statusDescription() const override { return status; }
    bool isAutoSync() const override { return autoSync; }
    void setAutoSync(bool on) override { autoSync = on; }
    void triggerManualSync() override { ++manualSyncs; }
    int sourceRevision() const override { return 1; }
    // The request is recorded even when declined: with available true and declineAvailable set,
    // setAvailable(false) adds false to availableAsks and leaves available true. Neither path
    // emits changed(), and settable is not consulted.
    void setAvailable(bool on) override
    {
        availableAsks << on;
        if (!declineAvailable)
            available = on;
    }
    void rename(QString newName) override
    {
        renames << newName;
        libraryName = newName;
        // Emitted after the name is stored, so a slot that reads name() sees the new one.
        emit changed();
    }
    void cancelApply() override {}

    QString id = QStringLiteral("{6c1e0b5e-3d0a-4c1b-9a57-2f0c6f1d2a10}");
    QString libraryName = QStringLiteral("Music");
    QString icon = QStringLiteral("musicfolder");
    QString path = QStringLiteral("/home/user/Music");
    QString sub = QStringLiteral("1204 tracks");
    QString status = QStringLiteral("Shared");
    bool settable = true;
    bool available = true;
    bool declineAvailable = false;
    // Independent of value and maximum: a test showing an import at 25 of 100 sets this as well as
    // value.
    bool importing = false;
    int maximum = 100;
    int value = 0;
    bool autoSync = true;
    int manualSyncs = 0;
    QStringList renames;
    QList<bool> availableAsks;
};
