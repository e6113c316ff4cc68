// SourceDb: the library's properties, and the mark of a library already accepted.

#include "SourceDb.h"

#include "LibraryText.h"
#include "LogQuote.h"
#include "Node.h"
#include "SourceDbKeys.h"

#include <QDebug>
#include <QSqlQuery>

void SourceDb::setAlreadyAccepted()
{
    alreadyAccepted = true;
    if (db.isOpen())
        storeAlreadyAccepted();
}

void SourceDb::storeAlreadyAccepted()
{
    if (alreadyAccepted)
        writeProperty(SourceDbKeys::ALREADY_ACCEPTED, true);
}

void SourceDb::forgetAlreadyAccepted()
{
    alreadyAccepted = false;
    if (!acceptedStored || !db.isOpen())
        return;
    QSqlQuery query(db);
    query.prepare("DELETE FROM properties WHERE key=:k");
    query.bindValue(":k", SourceDbKeys::ALREADY_ACCEPTED);
    if (evalQuery(query))
        acceptedStored = false;
}

QString SourceDb::humanName() const
{
    // Cut again: a library stored before names were cut may hold a longer one.
    return LibraryText::cut(getDbProperty("name").toString());
}

void SourceDb::rename(QString name)
{
    // Any caller may rename a library: what is kept, logged and sent to
    // the master is bounded.
    name = LibraryText::cut(name);
    setDbProperty("name", name);
    if (masterNode && masterSourceId > 0)
        masterNode->call("renameSourceOnMaster", QVariantList {masterSourceId, name});
}

bool SourceDb::readProperty(QString const& key, QVariant& value, bool& found) const
{
    value = QVariant();
    found = false;
    QSqlQuery query(db);
    query.prepare("SELECT value FROM properties WHERE key=:k");
    query.bindValue(":k", key);
    if (!evalQuery(query))
        return false;
    if (query.next()) {
        value = query.value(0);
        found = true;
    }
    return true;
}

bool SourceDb::writeProperty(QString const& key, QVariant const& value)
{
    libraryPathCached = false;
    if (key == QLatin1String(SourceDbKeys::ALREADY_ACCEPTED))
        acceptedStored = true;
    QVariant stored;
    bool found = false;
    if (!readProperty(key, stored, found))
        return false;
    QSqlQuery query(db);
    if (found) {
        if (stored == value || stored.toString() == value.toString())
            return true;
        query.prepare("UPDATE properties SET value=:v WHERE key=:k");
    } else {
        query.prepare("INSERT INTO properties (key, value) VALUES (:k, :v)");
    }
    query.bindValue(":k", key);
    query.bindValue(":v", value);
    return evalQuery(query);
}

QVariant SourceDb::getDbProperty(QString key) const
{
    QVariant value;
    bool found = false;
    readProperty(key, value, found);
    return value;
}

void SourceDb::setDbProperty(QString key, QVariant value)
{
    writeProperty(key, value);
}

QString SourceDb::libraryPath() const
{
    // Asked for every track served: kept once read, and forgotten by every
    // property write and batch end (a rolled-back batch may have set it).
    if (!libraryPathCached) {
        cachedLibraryPath = getDbProperty("libraryPath").toString();
        libraryPathCached = true;
    }
    return cachedLibraryPath;
}

void SourceDb::setLibraryPath(QString const& path)
{
    qDebug() << "setLibraryPath" << LogQuote::bounded(path);
    setDbProperty("libraryPath", path);
}

QString SourceDb::NASusername() const
{
    return getDbProperty("username").toString();
}

QString SourceDb::NASpassword() const
{
    return getDbProperty("password").toString();
}

bool SourceDb::isManualSync() const
{
    return manualSync;
}

void SourceDb::setManualSync(bool on)
{
    manualSync = on;
    setDbProperty("manual-sync", on);
}
