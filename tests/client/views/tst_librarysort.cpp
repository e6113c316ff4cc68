/*
 * Sorts a generated library through the tracks and albums proxies and checks the resulting row
 * order against a second, simpler comparison. A Python fixture writes the database, one ClientDb
 * loads it, and both tests share its models, so the setup must succeed first. Each test maps
 * neighbouring proxy rows back to source rows and compares the source data there, so the proxies'
 * own comparison never judges itself.
 */
#include "TestMain.h"

#include "AlbumsProxyModel.h"
#include "ClientDb.h"
#include "DatabasePaths.h"
#include "GreedyQueryModel.h"
#include "Settings.h"
#include "StringUtils.h"
#include "TracksProxyModel.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// The proxies' rules written out plainly, comparing texts with
// QString::localeAwareCompare: what a sorted list must obey between every
// two neighbours.
struct Rules
{
    const QAbstractItemModel* source;

    QVariant at(int row, int column) const { return source->index(row, column).data(); }

    // The standard proxy's comparison for the values the replica gives.
    static bool standardLess(const QVariant& left, const QVariant& right)
    {
        // The left value's type alone picks the comparison. Numbers must not go through the text
        // branch, where "10" sorts before "9".
        switch (left.userType()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return left.toLongLong() < right.toLongLong();
        default:
            return left.toString().compare(right.toString()) < 0;
        }
    }

    // Empty keys last, else locale-aware; equal keys go to tie.
    template<typename Tie> static bool keyLess(const QString& left, const QString& right, Tie tie)
    {
        const QString l = sanitizeForComparison(left), r = sanitizeForComparison(right);
        // Compared after sanitizing, so texts that differ only before it still reach the tie. Two
        // empty keys end here too, which leaves at most one empty key for the checks below.
        if (l == r)
            return tie();
        if (l.isEmpty())
            return false;
        if (r.isEmpty())
            return true;
        return QString::localeAwareCompare(l, r) < 0;
    }

    bool trackAlbumLess(int l, int r) const
    {
        const QString la = at(l, 3).toString(), ra = at(r, 3).toString();
        if (la == ra) {
            if (la.isEmpty())
                return standardLess(at(l, 1), at(r, 1));
            // Albums sharing a title are kept apart by column 7. With ids 1 and 2, all rows of 1
            // come first; by column 6 alone their tracks would interleave.
            if (at(l, 7) == at(r, 7))
                return standardLess(at(l, 6), at(r, 6));
            return standardLess(at(l, 7), at(r, 7));
        }
        if (la.isEmpty())
            return false;
        if (ra.isEmpty())
            return true;
        // Unlike the artist key this is a plain case-sensitive comparison, so "Zebra" comes before
        // "apple".
        return standardLess(at(l, 3), at(r, 3));
    }

    bool trackArtistLess(int l, int r) const
    {
        return keyLess(at(l, 4).toString(), at(r, 4).toString(), [&] { return trackAlbumLess(l, r); });
    }

    bool albumArtistLess(int l, int r) const
    {
        return keyLess(at(l, 2).toString(), at(r, 2).toString(),
                       [&] { return standardLess(at(l, 1), at(r, 1)); });
    }
};

// Neighbours in the wrong order under the rules, with the first one found.
template<typename Less> int misordered(const QSortFilterProxyModel& proxy, Less less, QString* first)
{
    int count = 0;
    for (int row = 0; row + 1 < proxy.rowCount(); ++row) {
        const int a = proxy.mapToSource(proxy.index(row, 0)).row();
        const int b = proxy.mapToSource(proxy.index(row + 1, 0)).row();
        // Only a strict reversal counts, so equal neighbours may stand in either order.
        if (less(b, a)) {
            if (count++ == 0)
                *first = QStringLiteral("rows %1 and %2").arg(row).arg(row + 1);
        }
    }
    return count;
}

}

// The by-artist sorts of the 100,000-track library of make_library.py
// (every source in the mask) against the rules written out plainly.
class TestLibrarySort : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ClientDb> m_db;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        setDatabaseDir(m_dir.path());
        const OrvaneTest::ProcessResult made
            = OrvaneTest::runPython("fixtures/make_library.py", {dbFilePath()}, QByteArray(), 400000);
        QVERIFY2(made.exitCode == 0, made.err.constData());
        // The 64-bit type is needed for bit 40; the loop adds bits 1 to 30 and bit 0 stays clear.
        qint64 mask = qint64(1) << 40;
        for (int source = 1; source <= 30; ++source)
            mask |= qint64(1) << source;
        m_db = std::make_unique<ClientDb>();
        m_db->setSourceMask(mask);
        QVERIFY(m_db->init());
        m_db->onTracksChanged();
        // An empty or short model would let the order checks pass with few or no pairs compared.
        QCOMPARE(m_db->tracksModel()->rowCount(), 100000);
    }

    void cleanupTestCase() { m_db.reset(); }

    void tracksByArtist()
    {
        TracksProxyModel proxy(nullptr);
        proxy.setSourceModel(m_db->tracksModel());
        proxy.sort(4);
        const Rules rules {m_db->tracksModel()};
        QString first;
        int wrong = misordered(proxy, [&](int l, int r) { return rules.trackArtistLess(l, r); }, &first);
        QVERIFY2(wrong == 0, qPrintable(QString("%1 misordered, first %2").arg(wrong).arg(first)));
        // Sorted in reverse, every neighbour pair the other way round.
        proxy.sort(4, Qt::DescendingOrder);
        // The swapped arguments make misordered report a pair whose upper row sorts strictly
        // before the lower one. Empty artists therefore belong at the top here.
        wrong = misordered(proxy, [&](int l, int r) { return rules.trackArtistLess(r, l); }, &first);
        QVERIFY2(wrong == 0, qPrintable(QString("%1 misordered, first %2").arg(wrong).arg(first)));
    }

    void albumsByArtist()
    {
        AlbumsProxyModel proxy;
        proxy.setSourceModel(m_db->albumsModel());
        // Guards against passing on a nearly empty list.
        QVERIFY(proxy.rowCount() > 1000);
        proxy.sort(2);
        const Rules rules {proxy.sourceModel()};
        QString first;
        const int wrong = misordered(proxy, [&](int l, int r) { return rules.albumArtistLess(l, r); }, &first);
        QVERIFY2(wrong == 0, qPrintable(QString("%1 misordered, first %2").arg(wrong).arg(first)));
    }
};

ORVANE_GUI_TEST_MAIN(TestLibrarySort)
#include "tst_librarysort.moc"
