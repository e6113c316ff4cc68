#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QByteArray>
#include <QSet>
#include <QString>

// Remembers, per scanned file, the caller's id for it and its modification
// time, so that a rescan can tell unchanged files from changed ones, and the
// paths the scanner leaves alone while the file at them stays the same.
// Changes are reported through entryChanged() for the owner to persist.
class FileModCache : public QObject
{
    Q_OBJECT
public:
    explicit FileModCache(QObject* parent = nullptr);

    // Sets id when the path has an entry; true when the file's modification
    // time still is the stored one (to the second).
    bool isPathCached(const QString& path, int& id) const;
    void updatePath(const QString& path, int id);
    // Loads a saved entry without reporting it.
    void restorePath(const QString& path, int id, const QDateTime& time);

    // Leaves the file now at path alone until it changes (another file put
    // there, or this one written to): a refusal never keeps a path out for
    // good.
    void setPathSkipped(const QString& path);
    // Loads a saved skipped path without reporting it; a null identity (a
    // mark saved before identities were kept) lets the file be read once
    // more.
    void restoreSkipped(const QString& path, const QByteArray& identity);
    bool isPathSkipped(const QString& path) const;
    void dropAllSkipped();
    // The file at path as a skipped mark keeps it: device, inode, size and
    // modification time; "missing" when there is none.
    static QByteArray fileIdentity(const QString& path);
    // Drops the entries of these ids (their tracks are gone), unreported.
    void forgetIds(const QSet<int>& ids);

signals:
    // A skipped path is reported with sid -1, a null time and the identity
    // of the file left alone; other entries with a null identity.
    void entryChanged(QString path, int sid, QDateTime ts, QByteArray identity);

private:
    struct Entry
    {
        QDateTime modified;
        int id;
    };
    QHash<QString, Entry> m_entries;
    // Skipped paths and the identity of the file each was skipped for.
    QHash<QString, QByteArray> m_skipped;
};
