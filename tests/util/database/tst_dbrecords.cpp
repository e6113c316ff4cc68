/*
 * Checks the plain value records of the database layer without opening a database: conversion to
 * and from QVariant maps, equality, defaults, copies, and the mask bit of a source id. Most tests
 * are table-driven, with a _data slot filling rows that the slot of the same name fetches and runs
 * once per row. The library limit is read through Settings, which are loaded once before the first
 * test and shared by the whole run.
 */
#include "Album.h"
#include "Artist.h"
#include "DBase.h"
#include "DbTestSupport.h"
#include "Playlist.h"
#include "Source.h"
#include "Settings.h"
#include "SourceMask.h"
#include "TestMain.h"
#include "TitleId.h"
#include "Track.h"
#include "User.h"

using DbTest::WarningLog;
using Database::Artist;
using Database::Playlist;
using Database::Source;
using Database::Track;

namespace {

// Returns what the type's QDebug operator prints. The QDebug is a temporary, destroyed at the end
// of its statement, so its output has reached the string before the return.
template<typename T> QString debugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

}

// Qt Test finds the private slots, and the _data partner of each, through the meta-object. As the
// class sits in a .cpp file, the .moc include at the end is needed for that.
class TestDbRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Settings::initWithIni(QDir::home().filePath("settings.ini")); }
    void trackFromMap_data();
    void trackFromMap();
    void trackRoundTrip();
    void sourceFromVariant_data();
    void sourceFromVariant();
    void equality_data();
    void equality();
    void masks_data();
    void masks();
    void libraryLimit();
    void defaultsAndCopies();
};

void TestDbRecords::trackFromMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QVariantMap>("back");

    // Missing numbers read as 0, though a default-constructed Track has source and sourceId at -1.
    // The five keys expected here are written even when unset; image_id and the names are left
    // out.
    QTest::newRow("empty map: numbers 0, no -1")
        << QVariantMap{}
        << QVariantMap{{"title", ""}, {"duration", 0}, {"source", 0}, {"sourceId", 0}, {"position", 0}};
    // url is read from the map but not written back, while info and streamed are not even read:
    // streamed 9 goes in and the track still says -1.
    QTest::newRow("all keys")
        << QVariantMap{{"title", "T"}, {"duration", 2000}, {"url", "http://h/t"}, {"source", 3}, {"sourceId", 44},
                       {"image_id", "img"}, {"performer", "P"}, {"composer", "C"}, {"conductor", "K"},
                       {"genre", "G"}, {"position", 5}, {"info", "ignored"}, {"streamed", 9}}
        << QVariantMap{{"title", "T"}, {"duration", 2000}, {"source", 3}, {"sourceId", 44}, {"image_id", "img"},
                       {"performer", "P"}, {"composer", "C"}, {"conductor", "K"}, {"genre", "G"}, {"position", 5}};
    QTest::newRow("empty names absent")
        << QVariantMap{{"title", "T"}, {"performer", "P"}, {"composer", ""}, {"genre", ""}}
        << QVariantMap{{"title", "T"}, {"duration", 0}, {"source", 0}, {"sourceId", 0}, {"position", 0},
                       {"performer", "P"}};
    QTest::newRow("numbers as text") << QVariantMap{{"duration", "15"}, {"sourceId", "7"}}
                                     << QVariantMap{{"title", ""}, {"duration", 15}, {"source", 0},
                                                    {"sourceId", 7}, {"position", 0}};
}

void TestDbRecords::trackFromMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(QVariantMap, back);
    const Track track(map);
    QCOMPARE(track.info, QString());
    QCOMPARE(track.streamed, -1);
    // In rows without a url the missing key gives an invalid QVariant, whose byte array is empty,
    // so one check serves all rows.
    QCOMPARE(track.url, map.value("url").toByteArray());
    QCOMPARE(track.toVariant().toMap(), back);
}

void TestDbRecords::trackRoundTrip()
{
    Track track;
    QCOMPARE(track.source, -1);
    QCOMPARE(track.sourceId, -1);
    QCOMPARE(track.streamed, -1);
    track.title = "Song";
    track.url = "file:///a.flac";
    track.info = "info";
    track.streamed = 4;
    track.source = 2;
    track.sourceId = 8;
    track.composer.setNames("Comp");
    // The map carries only part of a track. url, info and streamed are set above so that their
    // loss shows: streamed goes from 4 back to the default -1.
    const Track back(track.toVariant().toMap());
    QCOMPARE(back.title, track.title);
    QCOMPARE(back.source, 2);
    QCOMPARE(back.sourceId, 8);
    QCOMPARE(back.composer, track.composer);
    QCOMPARE(back.performer, Artist());
    QVERIFY(back.url.isEmpty());
    QVERIFY(back.info.isEmpty());
    QCOMPARE(back.streamed, -1);
    QVERIFY(debugText(track).contains("track:"));
}

void TestDbRecords::sourceFromVariant_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stamp");
    QTest::addColumn<int>("state");

    QTest::newRow("full") << QVariant(QVariantMap{{"id", 3}, {"name", "Lib"}, {"uuid", "u"}, {"stamp", 17},
                                                  {"state", 1}})
                          << 3 << "Lib" << 17 << 1;
    QTest::newRow("no id, no stamp") << QVariant(QVariantMap{{"name", "Lib"}}) << 0 << "Lib" << 0 << 0;
    // A variant that holds no map converts to an empty one, so id and stamp become 0, not the -1
    // of a default-constructed Source.
    QTest::newRow("not a map") << QVariant(QStringList{"a"}) << 0 << "" << 0 << 0;
    QTest::newRow("invalid") << QVariant() << 0 << "" << 0 << 0;
    // The state is taken as it comes: 7 is kept, not clamped or reset.
    QTest::newRow("other state") << QVariant(QVariantMap{{"id", 62}, {"state", 7}}) << 62 << "" << 0 << 7;
}

void TestDbRecords::sourceFromVariant()
{
    QFETCH(QVariant, variant);
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(int, stamp);
    QFETCH(int, state);

    const Source source(variant);
    QCOMPARE(source.id, id);
    QCOMPARE(source.name, name);
    QCOMPARE(source.stamp, stamp);
    QCOMPARE(source.state, state);
    // uuid has no column of its own; comparing whole variants includes it. The key list, sorted as
    // QMap keeps it, shows that all five keys are written even for an invalid variant.
    const Source back(source.toVariant());
    QCOMPARE(back.toVariant(), source.toVariant());
    QCOMPARE(source.toVariant().toMap().keys(), (QStringList{"id", "name", "stamp", "state", "uuid"}));

    const Source fresh;
    QCOMPARE(fresh.id, -1);
    QCOMPARE(fresh.stamp, -1);
    QCOMPARE(fresh.state, 0);
}

void TestDbRecords::equality_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<int>("sourceA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<int>("sourceB");
    QTest::addColumn<bool>("playlistsEqual");

    QTest::newRow("same") << "Mix" << 1 << "Mix" << 1 << true;
    QTest::newRow("other source") << "Mix" << 1 << "Mix" << 2 << false;
    QTest::newRow("case") << "Mix" << 1 << "mix" << 1 << false;
    QTest::newRow("trailing blank") << "Mix" << 1 << "Mix " << 1 << false;
    QTest::newRow("empty") << "" << -1 << "" << -1 << true;
}

void TestDbRecords::equality()
{
    QFETCH(QString, nameA);
    QFETCH(int, sourceA);
    QFETCH(QString, nameB);
    QFETCH(int, sourceB);
    QFETCH(bool, playlistsEqual);

    Playlist a;
    a.name = nameA;
    a.source = sourceA;
    // type differs in every row, and only a gets a tag, so the "same" row passes only if equality
    // looks at neither.
    a.type = "type-a";
    a.tag = "tag-a";
    Playlist b;
    b.name = nameB;
    b.source = sourceB;
    b.type = "type-b";
    QCOMPARE(a == b, playlistsEqual);
    QCOMPARE(a != b, !playlistsEqual);

    // Artists are built from the name alone, so in the row "other source" the playlists differ
    // while the artists are equal.
    const bool artistsEqual = nameA == nameB;
    QCOMPARE(Artist(nameA) == Artist(nameB), artistsEqual);
    QCOMPARE(Artist(nameA) != Artist(nameB), !artistsEqual);
}

void TestDbRecords::masks_data()
{
    QTest::addColumn<int>("sourceId");
    QTest::addColumn<qint64>("mask");

    QTest::newRow("1") << 1 << qint64(2);
    QTest::newRow("30") << 30 << qint64(1073741824);
    // The mask is 1 shifted left by the id, in 64 bits: id 31 gives 2147483648, already too large
    // for a 32-bit int.
    QTest::newRow("31") << 31 << qint64(2147483648LL);
    QTest::newRow("32") << 32 << qint64(4294967296LL);
    QTest::newRow("62") << 62 << qint64(4611686018427387904LL);
    QTest::newRow("0") << 0 << qint64(0);
    QTest::newRow("-1") << -1 << qint64(0);
    // Id 62 has the highest usable bit, as bit 63 is the sign of a qint64. Ids outside 1 to 62
    // give 0.
    QTest::newRow("63") << 63 << qint64(0);
    QTest::newRow("64") << 64 << qint64(0);
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << qint64(0);
}

void TestDbRecords::masks()
{
    QFETCH(int, sourceId);
    QFETCH(qint64, mask);
    WarningLog log;
    QCOMPARE(Database::sourceMaskBit(sourceId), mask);
    // The warning must appear exactly when there is no bit: id 63 warns, id 62 stays quiet.
    QCOMPARE(log.contains("sourceMaskBit: source id has no mask bit:"), mask == 0);
    // Bit 0 belongs to no source, since id 0 has no mask and id 1 starts at 2.
    QVERIFY(!(mask & 1));
}

void TestDbRecords::libraryLimit()
{
    const Settings::Key key = Settings::SECTION_GENERAL + Settings::MAX_ORVANE_LIBRARIES;
    QCOMPARE(Database::maxLibraryCount(), 30);
    Settings::setValue<int>(key, 62);
    QCOMPARE(Database::maxLibraryCount(), 62);
    // The setting is capped at 62, the largest id with a mask bit, so 100 reads back as 62.
    Settings::setValue<int>(key, 100);
    QCOMPARE(Database::maxLibraryCount(), 62);
    // Settings outlive this test, so the limit goes back to the value it began with.
    Settings::setValue<int>(key, 30);
}

void TestDbRecords::defaultsAndCopies()
{
    const Database::Album album;
    QVERIFY(album.title.isEmpty() && album.info.isEmpty());
    QCOMPARE(album.performer, 0);
    QCOMPARE(album.composer, 0);
    QCOMPARE(album.conductor, 0);
    QCOMPARE(album.source, -1);
    QVERIFY(!album.compilation);
    // year must be null, whereas an empty title or info is enough.
    QVERIFY(album.year.isNull());

    const DBase::TitleId original("Title", 4, "img", QByteArray("png"));
    DBase::TitleId copy = original;
    // Changing the copy must leave the original's title alone; the other fields show that the
    // constructor's arguments reached id, extra and image.
    copy.title = "Other";
    QCOMPARE(original.title, QStringLiteral("Title"));
    QCOMPARE(copy.id, 4);
    QCOMPARE(copy.extra, QStringLiteral("img"));
    QCOMPARE(copy.image, QByteArray("png"));

    Database::User user;
    user.name = "Ann";
    // One playlist in the list makes the debug operator print a user whose list is not empty.
    user.playlists.append(Playlist());
    QVERIFY(debugText(user).contains("last room:"));
}

ORVANE_TEST_MAIN(TestDbRecords)
#include "tst_dbrecords.moc"
