#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QUuid>

// The setbacks of the replication with one master (failed clones, clones its
// answers keep calling for, answers that disagree with the replica) and the
// wait they set before the next attempt. It belongs to the master, told apart
// by its id and network id, not to one replication client: the client makes
// a new replication client each time it finds the master, and a master whose
// connections keep dropping would otherwise be downloaded again at once each
// time it is found. Whoever outlives the replication clients keeps one and
// hands it to each.
class ReplicationBackoff
{
public:
    // The record is for this master from now on; another master than the
    // record's starts it over.
    void forMaster(const QUuid& id);
    // The master's network id as it answered; another one than before is
    // another master's database: the record starts over.
    void forNetwork(const QString& networkId);

    // One more setback: the wait before the next attempt, firstMs doubled
    // with each setback in a row, at most maxMs. The wait runs from now.
    int addSetback(int firstMs, int maxMs);
    int setbacks() const { return m_setbacks; }
    // A file of the master that failed its check: a setback whose wait,
    // firstMs doubled with each such file in a row (the other setbacks
    // between them do not count), at most maxMs, lasts until the master
    // shows that it may have changed. Returns that wait; a sign of change
    // heard while the file came cuts it at once (waitCut()).
    int addUnreadable(int firstMs, int maxMs, int shortMs);
    int unreadableFiles() const { return m_unreadable; }
    // A sign of change cut the wait after the last unreadable file.
    bool waitCut() const { return m_signTaken; }
    // The master shows that its file may have changed (a new revision
    // announced, a new connection to it): the wait after its unreadable
    // file is cut to shortMs, once per such file; shortMs doubles with each
    // cut after which the file was unreadable all the same, so that a
    // master that keeps reconnecting or announcing is not downloaded on
    // each sign. Heard while the file is on its way, the sign cuts the wait
    // after it at once. True when it cut the running wait.
    bool masterMayHaveChanged(int shortMs);
    // The master's revision as heard; true when it differs from the one
    // heard before (none heard yet counts as different).
    bool revisionHeard(int revision);
    // The wait after an unreadable file is over (run out, or cut): the
    // attempt after it may clone at once, the wait for it served. Taken
    // once.
    bool takeCloneOwed();
    // What is left of the wait after the last setback; 0 when none runs.
    qint64 remainingWait() const;
    // The wait has run out and the attempt after it is yet to be made (the
    // client that set it was gone by then): the next one goes ahead at once.
    bool waitOver() const;
    // The attempt after the wait is made.
    void endWait();

    // The replica took a clone. The first since it last followed the
    // master's changes ends the failures before it; one after another, with
    // no change set between, leaves them standing.
    void cloned();
    bool clonedSinceChanges() const { return m_clonedSinceChanges; }
    // A download of the master's file begins, and ends (taken or failed).
    // One that began and never ended was given up when the master was
    // lost: the next is no first attempt either, or a master that drops
    // its connections during each download would be downloaded each time
    // it is found.
    void cloneStarted();
    void cloneEnded() { m_cloneRunning = false; }
    bool cloneAbandoned() const { return m_cloneRunning; }
    // The replica took a change set from the master: it follows it again.
    void followedChanges();

    // The master's node moved to another host that announced its id: the
    // setbacks were that host's.
    void otherHost() { startOver(); }

    // The master's revision was below the replica's at the last look.
    bool behind() const { return m_behind; }
    void setBehind(bool behind) { m_behind = behind; }

private:
    void startOver();
    void cutWait(int shortMs);

    QUuid m_master;
    QString m_networkId;
    int m_setbacks = 0;
    // Unreadable files in a row, and the waits after them that a sign of
    // change cut and were followed by an unreadable file all the same.
    int m_unreadable = 0;
    int m_falseSigns = 0;
    // The running wait is one after an unreadable file; a sign cut it
    // already; the last cut is yet to be judged by the file after it.
    bool m_unreadableWait = false;
    bool m_signTaken = false;
    bool m_cutBySign = false;
    // A sign heard since the last download began.
    bool m_signPending = false;
    bool m_cloneOwed = false;
    int m_heardRevision = -1;
    bool m_clonedSinceChanges = false;
    bool m_behind = false;
    bool m_waiting = false;
    bool m_cloneRunning = false;
    QDeadlineTimer m_waitEnd;
};
