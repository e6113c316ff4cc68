#include "TestMain.h"

#include "SectionMenu.h"
#include "WidgetProbes.h"

#include <QAction>

using namespace WidgetProbes;

// The menu under the client's style sheet: a section's text is written at
// the left of its line; a plain separator stays a line.
class TestSectionMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(!useClientStyleSheet().isEmpty()); }

    void sectionTextDrawn()
    {
        SectionMenu menu(QStringLiteral("Playback"));
        menu.addAction(QStringLiteral("Shuffle"));
        QAction* section = menu.addSeparator();
        section->setText(QStringLiteral("repeat"));
        menu.addAction(QStringLiteral("No Repeat"));
        QAction* plain = menu.addSeparator();
        menu.addAction(QStringLiteral("Mute"));
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        // Ink in the first part of the section's line, where a bare line
        // would leave the menu's background above and below its middle.
        auto inkRows = [&](QAction* action) {
            const QRect line = menu.actionGeometry(action);
            QRect start(line.left() + 8, line.top(), 40, line.height());
            return boundingBox(image.copy(start), isInk).height();
        };
        QVERIFY2(inkRows(section) >= 6, qPrintable(QString::number(inkRows(section))));
        QVERIFY2(inkRows(plain) <= 2, qPrintable(QString::number(inkRows(plain))));
    }
};

ORVANE_GUI_TEST_MAIN(TestSectionMenu)
#include "tst_sectionmenu.moc"
