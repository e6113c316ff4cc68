/*
 * Checks that the client's images and its bundled font are compiled in and have the expected form.
 * Names are gathered from the style sheet and from string literals in the client's sources, while
 * sizes come from the skin manifest that manifest() parses. initTestCase() registers the
 * compiled-in resources first, because the tests look names up in Qt's resource system. Two tests
 * compare results with an outside program, ImageMagick's identify or fontconfig's fc-match, and
 * are skipped where it is not installed.
 */
#include "BuildPaths.h"
#include "TestMain.h"

#include "ClientImageCache.h"
#include "ClientResources.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QRegularExpression>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("ORVANE_SOURCE_DIR");
}

// A file that cannot be opened reads as an empty string, so the tests check for empty content or a
// minimum count to notice it.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Skin
{
    QString name;
    QSize size;
};

QList<Skin> manifest()
{
    QList<Skin> skins;
    // A line such as "play.png icons/play.svg 24x16" gives the name play.png and the size 24 by
    // 16. Lines of another shape are passed over.
    static const QRegularExpression line(QStringLiteral("^(\\S+)\\s+\\S+\\.svg\\s+(\\d+)x(\\d+)$"));
    const QStringList lines
        = readFile(OrvaneTest::buildPath("ORVANE_SKIN_MANIFEST")).split(QLatin1Char('\n'));
    for (const QString& text : lines) {
        const QRegularExpressionMatch match = line.match(text.trimmed());
        if (match.hasMatch())
            skins << Skin{match.captured(1), QSize(match.captured(2).toInt(), match.captured(3).toInt())};
    }
    return skins;
}

}

class TestClientResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initClientResources();
        ClientImageCache::initResources();
        QVERIFY(!sourceDir().isEmpty());
    }

    // Every image the style sheet and the client's code name is compiled in.
    void everyNamedResourceExists()
    {
        QStringList named;
        const QString sheet = readFile(sourceDir() + QStringLiteral("/resources/client/css/style.css"));
        QVERIFY(!sheet.isEmpty());
        QRegularExpressionMatchIterator urls
            = QRegularExpression(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)")).globalMatch(sheet);
        while (urls.hasNext())
            named << urls.next().captured(1);
        QVERIFY(named.size() > 50);

        // Takes quoted names that begin with ":/" or ":prefix/". A literal with a % in it is left
        // out, since it is a pattern still to be filled in and not yet the name of a resource.
        static const QRegularExpression literal(QStringLiteral("\"(:[A-Za-z]*/[^\"%\\s]+)\""));
        QDirIterator files(sourceDir() + QStringLiteral("/client"), {"*.cpp", "*.h"}, QDir::Files,
            QDirIterator::Subdirectories);
        int literals = 0;
        while (files.hasNext()) {
            QRegularExpressionMatchIterator found = literal.globalMatch(readFile(files.next()));
            while (found.hasNext()) {
                named << found.next().captured(1);
                ++literals;
            }
        }
        // The lower bounds here and above keep the test from passing on an empty list when a
        // pattern or a folder no longer matches.
        QVERIFY(literals >= 9);

        QStringList missing;
        for (const QString& name : qAsConst(named)) {
            if (!QFile::exists(name))
                missing << name;
        }
        QCOMPARE(missing, QStringList());
    }

    // ImageMagick reads every rendered skin at the size the manifest gives.
    void renderedSizesMatchTheManifest()
    {
        if (!OrvaneTest::havePrograms({QStringLiteral("identify")}))
            QSKIP("ImageMagick's identify is not installed");
        const QList<Skin> skins = manifest();
        QVERIFY(skins.size() > 50);
        QStringList paths;
        for (const Skin& skin : skins)
            paths << OrvaneTest::buildPath("ORVANE_SKIN_OUTPUT") + QLatin1Char('/') + skin.name;
        // identify prints one line per file in the order of its arguments, so line i belongs to
        // skins[i]. A skin of 24 by 16 must give "PNG 24 16".
        const OrvaneTest::ProcessResult result = OrvaneTest::run(
            QStringLiteral("identify"), QStringList{QStringLiteral("-format"), QStringLiteral("%m %w %h\\n")} + paths);
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), skins.size());
        for (int i = 0; i < skins.size(); ++i) {
            const QString expected = QStringLiteral("PNG %1 %2").arg(skins[i].size.width()).arg(skins[i].size.height());
            QVERIFY2(lines[i] == expected, qPrintable(skins[i].name + QStringLiteral(": ") + lines[i]));
            // The file on disk was measured above; this loads the copy compiled in under the same
            // name. An image that fails to load has an empty size.
            QCOMPARE(QImage(QStringLiteral(":/") + skins[i].name).size(), skins[i].size);
        }
    }

    void systemFontIsLiberationSans()
    {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/systemfont"));
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Liberation Sans")});
        // The font is taken out again so that it does not stay registered for the test that
        // follows.
        QFontDatabase::removeApplicationFont(id);
    }

    // The sheet names "Arial"; fontconfig decides what stands in for it.
    void arialResolvesAsFontconfigSays()
    {
        if (!OrvaneTest::havePrograms({QStringLiteral("fc-match")}))
            QSKIP("fontconfig's fc-match is not installed");
        const OrvaneTest::ProcessResult result = OrvaneTest::run(
            QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QStringLiteral("Arial")});
        QCOMPARE(result.exitCode, 0);
        const QString expected = QString::fromUtf8(result.out).trimmed();
        QVERIFY(!expected.isEmpty());
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        QCOMPARE(QFontInfo(font).family(), expected);
    }
};

ORVANE_GUI_TEST_MAIN(TestClientResources)
#include "tst_clientresources.moc"
