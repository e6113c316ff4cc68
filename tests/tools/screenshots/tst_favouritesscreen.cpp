#include "TestMain.h"

#include "GridView.h"
#include "GridViewItem.h"
#include "ScreenCatalogue.h"
#include "Settings.h"
#include "TuneInRoles.h"
#include "services/ServiceSettings.h"

#include <QGraphicsScene>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

// The screenshot program's "radio-favourites" screen: the program draws a
// screen as soon as its window is shown, so the five stations the screen
// fills in must be covers of the grid by then, not only after a timer.
class TestFavouritesScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        // The screen's own presets request goes nowhere: a closed port here.
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_HOST,
                                    QStringLiteral("127.0.0.1:1"));
        Settings::setValue<QString>(Settings::SECTION_SERVICES + Settings::TUNEIN_SECURE_HOST,
                                    QStringLiteral("127.0.0.1:1"));
    }

    void showsItsStationsWhenShown()
    {
        const QList<Screen> screens = ScreenCatalogue::screens();
        const auto screen = std::find_if(screens.begin(), screens.end(),
            [](const Screen& s) { return s.name == QLatin1String("radio-favourites"); });
        QVERIFY(screen != screens.end());
        std::unique_ptr<QWidget> window(screen->build());
        QVERIFY(window);
        window->resize(screen->size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        auto* grid = window->findChild<GridView*>();
        QVERIFY(grid && grid->isVisible());
        QCOMPARE(grid->numItems(), 5);
        QStringList shown;
        for (QGraphicsItem* item : grid->scene()->items()) {
            auto* cover = dynamic_cast<GridViewItem*>(item);
            if (cover && cover->isVisible()
                && grid->mapToScene(grid->viewport()->rect()).boundingRect().intersects(cover->sceneBoundingRect()))
                shown << cover->modelIndex().data(TuneInRoles::TextRole).toString();
        }
        shown.sort();
        QCOMPARE(shown, (QStringList {"Blues Radio", "Classic Jazz Radio", "Jazz FM", "Late Night Jazz",
                                      "Radio Swing"}));
    }

private:
    QTemporaryDir m_dir;
};

ORVANE_GUI_TEST_MAIN(TestFavouritesScreen)
#include "tst_favouritesscreen.moc"
