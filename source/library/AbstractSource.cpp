/*
 * Gives library sources their common behaviour, answering most questions from the database behind
 * db(). Identity, name and track count are asked for anew on each call, with no copy kept here.
 * Construction registers the source for status reports, which statusReport() fills in. Some
 * methods are plain defaults: importReportData() returns a null variant and trackFileChanged()
 * does nothing.
 */
#include "AbstractSource.h"

#include "LogQuote.h"
#include "SourceDb.h"
#include "StatusReport.h"

#include <QDebug>
#include <QFileInfo>

AbstractSource::AbstractSource(QObject* parent)
    : QObject(parent)
{
    // Runs while only the base part of the object exists, so a virtual call made from here would
    // not reach a derived class.
    StatusReport::registerReportable(this);
}

AbstractSource::~AbstractSource() = default;

QVariantMap AbstractSource::info() const
{
    QVariantMap map;
    map["uuid"] = uuid().toString();
    map["name"] = name();
    map["numTracks"] = db()->numTracks();
    // Present even when the property was never stored: a null value then.
    const QVariant hidef = db()->getDbProperty("filter-hidef");
    map["filter-hidef"] = hidef.isValid() ? hidef : QVariant();
    // Inverted: a source that syncs automatically reports false.
    map["manual-sync"] = !willSyncAutomatically();
    return map;
}

bool AbstractSource::holdsLibraryOf(QVariantMap const& data) const
{
    return matchesQuery(data);
}

QByteArray AbstractSource::dataForImage(int imageId, int size) const
{
    return db()->imageData(imageId, size);
}

QVariant AbstractSource::importReportData()
{
    return QVariant();
}

void AbstractSource::trackFileChanged(int)
{
}

// Writes to the source database, unlike QObject::setProperty(). Keys outside the list are logged
// without their value and dropped.
void AbstractSource::setProperty(QString const& key, QVariant const& value)
{
    static const QStringList stored {"path", "password", "username", "filter-hidef"};
    if (!stored.contains(key)) {
        qWarning() << LogQuote::bounded(name()) << "AbstractSource::setProperty: un-handled key"
                   << LogQuote::bounded(key);
        return;
    }
    db()->setDbProperty(key, value);
}

QVariant AbstractSource::statusReport()
{
    QVariantMap map;
    map["label"] = "Library";
    map["uuid"] = uuid().toString();
    map["name"] = name();
    // Spelled differently from "numTracks" in info(); readers of one map cannot reuse its keys for
    // the other.
    map["num-tracks"] = db()->numTracks();
    map["master-id"] = masterSourceId();
    map["db-name"] = db()->fileName();
    map["available"] = db()->isAvailable();
    return map;
}

QString AbstractSource::name() const
{
    return db()->humanName();
}

QUuid const& AbstractSource::uuid() const
{
    // Passes on a reference, so callers that need the id beyond the life of the source should copy
    // it.
    return db()->getUuid();
}

int AbstractSource::masterSourceId() const
{
    return db()->getMasterSourceId();
}

void AbstractSource::rename(QString const& name)
{
    db()->rename(name);
}
