#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantMap>

class SourceDb;

// The base of the desktop source's music library sources. A source pairs a
// way of finding tracks with its own library database, which it owns; the
// source manager drives every kind of source through this interface. What
// the base reports comes from the database.
class AbstractSource : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSource(QObject* parent = nullptr);
    ~AbstractSource() override;

    virtual bool matchesQuery(QVariantMap query) const = 0;
    // Whether the add-source data names this very library, however it is
    // spelled; matchesQuery() unless the kind knows better.
    virtual bool holdsLibraryOf(QVariantMap const& data) const;
    virtual SourceDb* db() const = 0;
    virtual void postDbInit() = 0;
    virtual QVariantMap info() const;
    virtual QByteArray dataForImage(int imageId, int size) const;
    virtual QVariant importReportData();
    virtual void triggerManualSync() = 0;
    virtual void setAutomaticSync(bool on) = 0;
    virtual bool willSyncAutomatically() const = 0;
    virtual void setProperty(QString const& key, QVariant const& value);
    virtual void postDeleteSource() = 0;
    // A track was served from a file other than the one its import read;
    // a kind that can rescan its library does so soon. Nothing by default.
    virtual void trackFileChanged(int trackId);
    // Also collected by name for the node's status report.
    Q_INVOKABLE virtual QVariant statusReport();

    QString name() const;
    QUuid const& uuid() const;
    int masterSourceId() const;
    void rename(QString const& name);
};
