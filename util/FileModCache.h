#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Remembers, per scanned file, the caller's id for it and its modification
// time, so that a rescan can tell unchanged files from changed ones, and a
// set of paths the scanner leaves alone. Changes are reported through
// entryChanged() for the owner to persist.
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

    void setPathSkipped(const QString& path);
    bool isPathSkipped(const QString& path) const;
    void dropAllSkipped();
    // Drops the entries of these ids (their tracks are gone), unreported.
    void forgetIds(const QSet<int>& ids);

signals:
    // A skipped path is reported with sid -1 and a null time.
    void entryChanged(QString path, int sid, QDateTime ts);

private:
    struct Entry
    {
        QDateTime modified;
        int id;
    };
    QHash<QString, Entry> m_entries;
    QSet<QString> m_skipped;
};
