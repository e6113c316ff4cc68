#pragma once

#include "DBase.h"
#include "TitleId.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QTemporaryDir;
struct sqlite3;

// The large generated library of the query and search tests: written by
// tests/fixtures/make_library.py into a temporary folder, opened as the
// database, and answered for by tests/util/database/query_reference.py.
namespace DbTest {

class Library
{
public:
    Library();
    ~Library();

    // Generates the library (extra generator arguments may change its size)
    // and opens a DBase on it under the connection name.
    bool open(const QString& connection, const QStringList& generatorArguments = {});
    void close();

    DBase* db() const { return m_db.get(); }
    QString path() const;

    // The reference's results for the calls ({"op", "args"} objects), one
    // per call; an empty array when the reference fails.
    QJsonArray reference(const QJsonArray& calls) const;

    // The first column of a statement run by python3's sqlite3 on the file.
    QJsonArray column(const QString& sql) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DBase> m_db;
};

// One call of an operation by name, as the reference knows it. Integers
// that may not fit a JSON number (masks) travel as decimal text.
QJsonObject call(const QString& op, const QVariantList& args);

// Runs the call on the database and gives its result as toJson does.
QJsonValue ours(const DBase& db, const QJsonObject& call);

// The results of the database's operations in the reference's shapes: a
// null string or a null value is JSON null.
QJsonValue toJson(const QVariant& value);
QJsonValue toJson(const QString& text);
QJsonArray toJson(const QList<DBase::TitleId>& rows);
QJsonArray toJson(const QList<int>& ids);
QJsonArray toJson(const QList<QVariant>& rows);

// The elements of an array sorted by their JSON text: arrays equal as
// multisets compare equal after it.
QJsonArray sortedByText(const QJsonArray& array);

// Counts the statements the connection starts while it lives.
class StatementCounter
{
public:
    explicit StatementCounter(const DBase& db);
    ~StatementCounter();
    int count() const { return m_statements.size(); }
    QStringList statements() const { return m_statements; }

private:
    static int traced(unsigned type, void* context, void* statement, void* sql);
    ::sqlite3* m_handle = nullptr;
    QStringList m_statements;
};

// The SHA-1 of a file's bytes.
QByteArray fileHash(const QString& path);

}
