/*
 * Builds a generated library in a temporary folder, opens a DBase on it and lets tests compare its
 * answers with those of a Python reference. A call is one JSON object: Library::reference sends a
 * list of them to the script, ours runs the same object on the DBase, and the toJson overloads
 * bring the C++ results into the script's shapes. Library::open has to succeed before the rest is
 * of use. StatementCounter separately records the SQL that the connection starts.
 */
#include "LibraryFixture.h"

#include "DatabasePaths.h"
#include "DbTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>

namespace DbTest {

namespace {

// Generous: CI runs the generator on two loaded cores.
constexpr int GENERATOR_TIMEOUT_MS = 600000;

}

// Constructor and destructor are defined here because the header only forward-declares
// QTemporaryDir, and unique_ptr needs the full type to delete it.
Library::Library() = default;

Library::~Library()
{
    close();
}

bool Library::open(const QString& connection, const QStringList& generatorArguments)
{
    m_dir.reset(new QTemporaryDir);
    if (!m_dir->isValid())
        return false;
    // The folder is set before dbFilePath() is asked for, both for the generator's output and for
    // the DBase below.
    setDatabaseDir(m_dir->path());
    const OrvaneTest::ProcessResult made =
        OrvaneTest::runPythonCached(QStringLiteral("fixtures/make_library.py"), dbFilePath(), generatorArguments,
                                    {QStringLiteral("../resources/db/schema-4.sql")}, GENERATOR_TIMEOUT_MS);
    if (made.exitCode != 0) {
        qWarning() << "make_library.py failed:" << made.err;
        return false;
    }
    // The DBase is created only once the generator has written the file, so init() meets a filled
    // database. Its result decides whether open succeeds.
    m_db.reset(new DBase(connection));
    return m_db->init();
}

void Library::close()
{
    // The database goes before the folder, so that its file is no longer in use when QTemporaryDir
    // removes it.
    m_db.reset();
    m_dir.reset();
}

QString Library::path() const
{
    return dbFilePath();
}

QJsonArray Library::reference(const QJsonArray& calls) const
{
    const OrvaneTest::ProcessResult result =
        OrvaneTest::runPython(QStringLiteral("util/database/query_reference.py"), {path()},
                              QJsonDocument(calls).toJson(QJsonDocument::Compact), GENERATOR_TIMEOUT_MS);
    if (result.exitCode != 0) {
        qWarning() << "query_reference.py failed:" << result.err;
        return {};
    }
    return QJsonDocument::fromJson(result.out).array();
}

QJsonArray Library::column(const QString& sql) const
{
    QJsonArray values;
    // Each row is itself an array, of which the first element is kept. A statement that fails
    // gives no rows and so an empty result.
    for (const QJsonValue& row : sqlRows(path(), sql))
        values.append(row.toArray().at(0));
    return values;
}

QJsonObject call(const QString& op, const QVariantList& args)
{
    QJsonArray encoded;
    for (const QVariant& arg : args) {
        // The variant's type picks the encoding, so masks must be passed as qint64. QJsonValue
        // keeps such numbers as doubles, which are exact only up to 2^53: 9007199254740993 would
        // come back as 9007199254740992. Anything that is neither qint64 nor QString goes through
        // toInt, where a value that cannot be converted becomes 0.
        if (arg.userType() == QMetaType::LongLong)
            encoded.append(QString::number(arg.toLongLong()));
        else if (arg.userType() == QMetaType::QString)
            encoded.append(arg.toString());
        else
            encoded.append(arg.toInt());
    }
    return QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("args"), encoded}};
}

// Each branch lists the arguments in the order the operation takes them, reading masks with L and
// ids, offsets and limits with I. A new operation needs its name and argument order to agree with
// the reference script.
QJsonValue ours(const DBase& db, const QJsonObject& call)
{
    const QString op = call.value(QStringLiteral("op")).toString();
    const QJsonArray a = call.value(QStringLiteral("args")).toArray();
    // Undoes both encodings of call(): the text "4096" and the number 4096 both give 4096.
    const auto L = [&](int i) {
        return a.at(i).isString() ? a.at(i).toString().toLongLong() : qint64(a.at(i).toDouble());
    };
    const auto I = [&](int i) { return int(L(i)); };
    const auto S = [&](int i) { return a.at(i).toString(); };
    // Operations by role take it as their first argument. For a numeric first argument this is an
    // empty string, which the other branches leave unused.
    const QString role = a.isEmpty() ? QString() : S(0);

    if (op == QLatin1String("getGenre"))
        return toJson(db.getGenre(I(0)));
    if (op == QLatin1String("getTitleForTrack"))
        return toJson(db.getTitleForTrack(I(0)));
    if (op == QLatin1String("getTrackAlbumPosition"))
        return db.getTrackAlbumPosition(I(0));
    if (op == QLatin1String("getImageIdForAlbum"))
        return toJson(db.getImageIdForAlbum(I(0)));
    if (op == QLatin1String("getUrlForTrack"))
        return QString::fromUtf8(db.getUrlForTrack(I(0)));
    if (op == QLatin1String("getDurationForTrack"))
        return db.getDurationForTrack(I(0));
    if (op == QLatin1String("getTitleForAlbum"))
        return toJson(db.getTitleForAlbum(I(0)));
    if (op == QLatin1String("getAlbumForTrack"))
        return db.getAlbumForTrack(I(0));
    if (op == QLatin1String("getArtist"))
        return toJson(db.getArtist(I(0)));
    if (op == QLatin1String("getArtistForTrack"))
        return db.getArtistForTrack(I(0));
    if (op == QLatin1String("getImageIdForTrack"))
        return toJson(db.getImageIdForTrack(I(0)));
    if (op == QLatin1String("numTracks"))
        return db.numTracks(L(0));
    if (op == QLatin1String("numAlbums"))
        return db.numAlbums(L(0));
    if (op == QLatin1String("numTracksForAlbum"))
        return db.numTracksForAlbum(I(0));
    if (op == QLatin1String("numTracksForArtist"))
        return db.numTracksForArtist(role, L(1), I(2));
    if (op == QLatin1String("numAlbumsForArtist"))
        return db.numAlbumsForArtist(role, L(1), I(2));
    if (op == QLatin1String("numArtistsWithRole"))
        return db.numArtistsWithRole(role, L(1));
    if (op == QLatin1String("getTracks"))
        return toJson(db.getTracks(L(0), I(1), I(2)));
    if (op == QLatin1String("getAlbums"))
        return toJson(db.getAlbums(L(0), I(1), I(2)));
    if (op == QLatin1String("getGenres"))
        return toJson(db.getGenres(L(0), I(1), I(2)));
    if (op == QLatin1String("getAlbumsForArtist"))
        return toJson(db.getAlbumsForArtist(role, L(1), I(2)));
    if (op == QLatin1String("getArtistsWithRole"))
        return toJson(db.getArtistsWithRole(role, L(1), I(2), I(3)));
    if (op == QLatin1String("getTracksForAlbum"))
        return toJson(db.getTracksForAlbum(I(0)));
    if (op == QLatin1String("getTracksForGenre"))
        return toJson(db.getTracksForGenre(L(0), I(1), I(2), I(3)));
    if (op == QLatin1String("getTracksForArtist"))
        return toJson(db.getTracksForArtist(role, L(1), I(2), I(3), I(4)));
    if (op == QLatin1String("getTrackInfo2"))
        return toJson(db.getTrackInfo2(I(0), I(1)));
    if (op == QLatin1String("getAlbumInfo"))
        return toJson(db.getAlbumInfo(I(0)));
    if (op == QLatin1String("getTrackInfo"))
        return toJson(db.getTrackInfo(I(0), I(1)));
    if (op == QLatin1String("getTracksInfo"))
        return toJson(db.getTracksInfo(I(0), L(1), I(2), I(3)));
    if (op == QLatin1String("search"))
        return toJson(db.search(S(0), I(1), I(2), I(3)));
    if (op == QLatin1String("numResultsForSearch"))
        return db.numResultsForSearch(S(0), I(1));
    // An unknown name ends the test program, so a misspelled operation cannot pass as a null
    // result.
    qFatal("no operation %s", qPrintable(op));
    return QJsonValue();
}

// An empty string stays "" and only a null one becomes JSON null, so the comparison tells the two
// apart.
QJsonValue toJson(const QString& text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue toJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.userType()) {
    // Maps and lists recurse, so nested values follow the same null rule as the top level.
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    case QMetaType::QVariantList:
        return toJson(value.toList());
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        // Integer types end up here. JSON numbers are doubles in QJsonValue, so results beyond
        // 2^53 lose their last digits.
        return double(value.toLongLong());
    }
}

QJsonArray toJson(const QList<DBase::TitleId>& rows)
{
    QJsonArray array;
    // A row becomes the triple [title, id, extra], with null for a null title or extra.
    for (const DBase::TitleId& row : rows)
        array.append(QJsonArray{toJson(row.title), row.id, toJson(row.extra)});
    return array;
}

QJsonArray toJson(const QList<int>& ids)
{
    QJsonArray array;
    for (int id : ids)
        array.append(id);
    return array;
}

QJsonArray toJson(const QList<QVariant>& rows)
{
    QJsonArray array;
    for (const QVariant& row : rows)
        array.append(toJson(row));
    return array;
}

QJsonArray sortedByText(const QJsonArray& array)
{
    QList<QPair<QByteArray, QJsonValue>> keyed;
    for (const QJsonValue& value : array) {
        // A QJsonDocument holds only an array or an object, so a plain value is wrapped in a
        // one-element array to get its text. The order is that of bytes, not of numbers: "[10]"
        // sorts before "[9]". It serves to compare two arrays sorted this way, not to rank values.
        const QByteArray text = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                : value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                                   : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        keyed.append({text, value});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const QPair<QByteArray, QJsonValue>& a, const QPair<QByteArray, QJsonValue>& b) {
                  // Compares the texts alone, as QJsonValue has no less-than operator.
                  return a.first < b.first;
              });
    QJsonArray sorted;
    for (const auto& entry : keyed)
        sorted.append(entry.second);
    return sorted;
}

StatementCounter::StatementCounter(const DBase& db)
{
    const QVariant handle = db.driverHandle();
    // The driver hands out its handle as a variant holding a sqlite3 pointer. The type name is
    // checked before the cast, and data() points to that pointer, hence the extra dereference.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<::sqlite3* const*>(handle.data());
    if (m_handle)
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    else
        qWarning() << "StatementCounter: no connection handle";
}

StatementCounter::~StatementCounter()
{
    if (m_handle)
        sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
}

// For this event SQLite passes the statement's text with its placeholders unexpanded, or an SQL
// comment when a trigger starts, which counts as well. The text is copied, since the pointer
// belongs to SQLite.
int StatementCounter::traced(unsigned type, void* context, void*, void* sql)
{
    if (type == SQLITE_TRACE_STMT)
        static_cast<StatementCounter*>(context)->m_statements.append(QString::fromUtf8(static_cast<const char*>(sql)));
    return 0;
}

// Gives 40 hex digits, or an empty array when the file cannot be opened; callers should check for
// that before they compare two hashes.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result().toHex();
}

}
