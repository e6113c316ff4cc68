/*
 * Drives the drop-down menu's scene and view with real and simulated mouse events and checks the
 * outcome in visible lists, button skins, text colours, signals and the view's mask. In the second
 * mode one main head opens a list of heads, and the current head's entries stand in a row beside
 * it; in the first mode the heads stand in a row and each opens its own list. init() makes the
 * view, build() the scene for the wanted mode, and cleanup() removes both. The mask limits the
 * view to what the menu shows, which is why an open list needs a mouse grab to notice presses
 * elsewhere.
 */
#include "TestMain.h"

#include "CardoButton.h"
#include "CardoSpacerItemLayout.h"
#include "ClientResources.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"
#include "DropDownMenuProbes.h"

#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QSignalSpy>

using DropDownMenuProbes::buttons;
using DropDownMenuProbes::shownRegion;
using DropDownMenuProbes::shows;

namespace {

// Text colour of the chosen entry in a row of the second mode; the other entries there are white.
const QColor SELECTED_ENTRY(151, 188, 205);

QColor textColour(CardoButton* button)
{
    return button->line1()->brush().color();
}

// Read from the skin so that positions follow the image. Without the client resources the pixmap
// is null and the height 0, so initTestCase() has to load them first.
int headHeight()
{
    return QPixmap(QStringLiteral(":/dropdown/head_mid")).height();
}

// Measures text the way the list's width is expected to be worked out. The font has to equal the
// one on the buttons, as modeTwoConstruction() compares the resulting width exactly.
qreal textWidth(const QString& text)
{
    QGraphicsSimpleTextItem item(text);
    item.setFont(QFont(QStringLiteral("Arial"), 12, 50, false));
    return item.boundingRect().width();
}

using Released = void (DropDownMenuScene::*)(QString);
using ReleasedUid = void (DropDownMenuScene::*)(int, QString);
// buttonReleased is overloaded, so its plain address is ambiguous. The typed constants pick one
// overload each for QSignalSpy.
const Released RELEASED = &DropDownMenuScene::buttonReleased;
const ReleasedUid RELEASED_UID = &DropDownMenuScene::buttonReleased;

}

class TestDropDownMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modeTwoConstruction_data();
    void modeTwoConstruction();
    void choosingHeadWithoutEntries();
    void choosingEntry();
    void choosingHeadWithEntriesFadesItsRowIn();
    void setSelectedMakesTheEntrysHeadCurrent();
    void unknownNameChangesNothing();
    void clearingTheSelection();
    void modeOneHeadWithoutEntries();
    void modeOneEntry();
    void modeOneSetSelected();
    void twentyOneEntriesShowTwenty();
    void leaveGrabsAndOutsidePressCloses();
    void moveBackInsideEndsGrab();
    void choiceInCodeEndsGrab();
    void closePopup();
    void pressOnEmptySpaceCloses();
    void extraItemListsIgnored();
    void modeTwoWithoutHeads();

private:
    // Creates the scene and shows it in the view made by init(). A failed check in here, as in
    // openHeadsList(), leaves only the helper and not the calling test, although the test is still
    // recorded as failed.
    void build(const QStringList& heads, const QList<QStringList>& items,
               DropDownMenuScene::Mode mode);
    // Gives the centre of an item in view coordinates, worked out at the time of the call. It has
    // to be asked again once the item has moved.
    QPoint at(QGraphicsItem* item) const
    {
        return view->mapFromScene(item->sceneBoundingRect().center());
    }
    void click(QGraphicsItem* item)
    {
        // The point is taken once, before the press, so that the release hits the same spot even
        // if the press changes the layout.
        const QPoint point = at(item);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // Goes to the view itself and not to its viewport, because the view is the widget that holds
    // the grab and receives mouse events during it.
    void sendToView(QEvent::Type type, const QPoint& pos)
    {
        QMouseEvent event(type, pos, view->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // Simulates the pointer leaving, so the test does not depend on where the real pointer is.
    void leaveView()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view, &leave);
    }
    // For menus of the second mode. The list opens on the press, so no release is sent, and the
    // list stays open for the test.
    void openHeadsList()
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene->getMainHead()));
        QVERIFY(scene->getLayout(0)->isVisible());
    }

    // Both live for one test: the view from init(), the scene from build(), deleted together in
    // cleanup().
    DropDownMenuView* view = nullptr;
    DropDownMenuScene* scene = nullptr;
};

void TestDropDownMenu::initTestCase()
{
    initClientResources();
    QVERIFY(!QPixmap(QStringLiteral(":/icons/tiny-logo-trans")).isNull());
    // Pins the height of the head skin, from which the tests derive list positions and mask
    // limits.
    QCOMPARE(headHeight(), 32);
}

void TestDropDownMenu::init()
{
    view = DropDownMenuProbes::menuView(QSize(1000, 500));
}

void TestDropDownMenu::cleanup()
{
    // A test that fails halfway may leave the mouse grabbed. The grab is released first so that it
    // cannot disturb the next test.
    if (QWidget::mouseGrabber())
        QWidget::mouseGrabber()->releaseMouse();
    // The view goes before the scene it shows. Deleting a scene that was never built is harmless,
    // since the pointer is null then.
    delete view;
    delete scene;
    view = nullptr;
    scene = nullptr;
}

void TestDropDownMenu::build(const QStringList& heads, const QList<QStringList>& items,
                             DropDownMenuScene::Mode mode)
{
    scene = new DropDownMenuScene(nullptr, heads, items, mode);
    QVERIFY(DropDownMenuProbes::showMenu(view, scene));
    // Every menu starts with a mask that fits its shown parts, so later comparisons test the
    // update after a change.
    QCOMPARE(view->mask(), shownRegion(scene));
}

void TestDropDownMenu::modeTwoConstruction_data()
{
    QTest::addColumn<QStringList>("heads");
    const QString longName = QStringLiteral("Media Server in the Living Room");
    QTest::newRow("short heads") << QStringList{"A", "B"};
    QTest::newRow("a long head") << QStringList{"A", longName};
}

void TestDropDownMenu::modeTwoConstruction()
{
    QFETCH(QStringList, heads);
    // Ids count the heads first and then the entries: A and B are 0 and 1, x and y are 2 and 3.
    // The main head is a separate button with the id -1.
    build(heads, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);

    QVERIFY(view->hasMouseTracking());
    CardoButton* main = scene->getMainHead();
    QCOMPARE(main->getText(), QStringLiteral("A"));
    QCOMPARE(main->getId(), -1);
    QCOMPARE(main->boundingRect().width(), 120.0);
    QCOMPARE(main->boundingRect().height(), qreal(headHeight()));
    QCOMPARE(textColour(main), QColor(Qt::white));

    QCOMPARE(scene->getEntryRowCount(), 2);
    CardoSpacerItemLayout* row = scene->getEntryRow(0);
    QVERIFY(row->isVisible());
    QVERIFY(!scene->getEntryRow(1)->isVisible());
    const QList<CardoButton*> entries = buttons(row);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0)->getText(), QStringLiteral("x"));
    QCOMPARE(entries.at(0)->getId(), 2);
    QCOMPARE(entries.at(1)->getId(), 3);
    // Entry rows lie on top of each other in the same place, and visibility decides which one is
    // seen. Two visible rows would overlap.
    QCOMPARE(scene->getEntryRow(1)->pos(), row->pos());
    QVERIFY(row->x() > main->scenePos().x() + 120);

    QCOMPARE(scene->getLayoutCount(), 1);
    CardoSpacerItemLayout* list = scene->getLayout(0);
    QVERIFY(!list->isVisible());
    QCOMPARE(list->pos(), QPointF(main->scenePos().x(), headHeight()));
    const QList<CardoButton*> headList = buttons(list);
    QCOMPARE(headList.size(), 2);
    const int capWidths = QPixmap(QStringLiteral(":/dropdown/bottom_left_nom")).width()
        + QPixmap(QStringLiteral(":/dropdown/bottom_right_nom")).width();
    // The last head is taken as the widest. Caps and text are cut to whole pixels before 40 is
    // added, and 140 is the lower limit: a sum of 90 gives 140, a sum of 110 gives 150.
    const int widest = int(capWidths + textWidth(heads.last()));
    const qreal expected = qMax(widest + 40, 140);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(headList.at(i)->getId(), i);
        QCOMPARE(headList.at(i)->boundingRect().width(), expected);
        QCOMPARE(headList.at(i)->getText(), heads.at(i));
    }
    // The last button of a list has its own bottom skin, so the skin to expect depends on the
    // position as well as on the state.
    QVERIFY(shows(headList.at(0), ":/dropdown/mid_nom"));
    QVERIFY(shows(headList.at(1), ":/dropdown/bottom_mid_nom"));
    // The main head shows A from the start, but that does not count as a selection.
    QVERIFY(scene->getSelected().isEmpty());
}

void TestDropDownMenu::choosingHeadWithoutEntries()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    QSignalSpy released(scene, RELEASED);
    QSignalSpy releasedUid(scene, RELEASED_UID);
    CardoButton* main = scene->getMainHead();

    openHeadsList();
    // While its list is open the main head is disabled, with black text on the plain head skin.
    // Closing the list has to undo both.
    QVERIFY(main->isDisabled());
    QVERIFY(shows(main, ":/dropdown/head_mid"));
    QCOMPARE(textColour(main), QColor(Qt::black));
    QCOMPARE(view->mask(), shownRegion(scene));
    // The mask has to grow with the list, or the list's buttons could be neither seen nor clicked.
    QVERIFY(view->mask().contains(at(buttons(scene->getLayout(0)).at(1))));

    click(buttons(scene->getLayout(0)).at(1));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("B"));
    // The overload with the id stays silent in this scene; the choice is reported by name alone.
    QCOMPARE(releasedUid.count(), 0);
    QCOMPARE(main->getText(), QStringLiteral("B"));
    QVERIFY(!main->isDisabled());
    QCOMPARE(textColour(main), QColor(Qt::white));
    QVERIFY(!scene->getLayout(0)->isVisible());
    QVERIFY(!scene->getEntryRow(0)->isVisible());
    // B has no entries, so neither row is left visible.
    QVERIFY(!scene->getEntryRow(1)->isVisible());
    QCOMPARE(scene->getSelected(), QStringLiteral("B"));
    // The chosen head stays lit in the list.
    QVERIFY(shows(buttons(scene->getLayout(0)).at(1), ":/dropdown/bottom_mid_hov"));
    QVERIFY(shows(buttons(scene->getLayout(0)).at(0), ":/dropdown/mid_nom"));
    QCOMPARE(view->mask(), shownRegion(scene));
    // The mask shrinks back to the head when the list closes: with a head height of 32 its last
    // pixel row is 34. A mask left too large would keep taking clicks meant for what lies below.
    QCOMPARE(view->mask().boundingRect().bottom(), headHeight() + 2);
}

void TestDropDownMenu::choosingEntry()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    QSignalSpy released(scene, RELEASED);
    const QList<CardoButton*> entries = buttons(scene->getEntryRow(0));
    CardoButton* y = entries.at(1);

    // Pressing an entry shows the selected-head skin under it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(y));
    QVERIFY(shows(y, ":/dropdown/head_mid_sel"));
    // A press on an entry does not open the heads list, and the choice is reported at the release.
    QVERIFY(!scene->getLayout(0)->isVisible());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(y));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("y"));
    QCOMPARE(textColour(y), SELECTED_ENTRY);
    QCOMPARE(textColour(entries.at(0)), QColor(Qt::white));
    QCOMPARE(scene->getSelected(), QStringLiteral("y"));

    // Choosing x moves the mark, with the heads list open.
    openHeadsList();
    click(entries.at(0));
    QCOMPARE(released.count(), 2);
    QCOMPARE(released.at(1).at(0).toString(), QStringLiteral("x"));
    QCOMPARE(textColour(entries.at(0)), SELECTED_ENTRY);
    QCOMPARE(textColour(y), QColor(Qt::white));
    QVERIFY(!scene->getLayout(0)->isVisible());
    QCOMPARE(textColour(scene->getMainHead()), QColor(Qt::white));
    QCOMPARE(view->mask(), shownRegion(scene));
}

void TestDropDownMenu::choosingHeadWithEntriesFadesItsRowIn()
{
    build({"A", "B", "C"}, {{"x", "y"}, {}, {"p", "q", "r"}}, DropDownMenuScene::ModeTwo);
    QSignalSpy released(scene, RELEASED);
    CardoSpacerItemLayout* rowC = scene->getEntryRow(2);
    // Numbering runs on across the entry lists: three heads take 0 to 2, x and y take 3 and 4, B
    // adds nothing, and p gets 5.
    QCOMPARE(buttons(rowC).at(0)->getId(), 5);

    openHeadsList();
    click(buttons(scene->getLayout(0)).at(2));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("C"));
    QVERIFY(rowC->isVisible());
    QVERIFY(!scene->getEntryRow(0)->isVisible());
    // The row becomes visible at once but starts almost transparent. The check has to follow the
    // click directly, before the fade has got far.
    QVERIFY2(rowC->opacity() < 0.5, qPrintable(QString::number(rowC->opacity())));
    // The mask already covers the new row while it is still fading in.
    QCOMPARE(view->mask(), shownRegion(scene));
    // Waits for the fade to end, polling the opacity instead of sleeping for a fixed time.
    QTRY_COMPARE(rowC->opacity(), 1.0);

    click(buttons(rowC).at(2));
    QCOMPARE(released.count(), 2);
    QCOMPARE(released.at(1).at(0).toString(), QStringLiteral("r"));
    QCOMPARE(textColour(buttons(rowC).at(2)), SELECTED_ENTRY);
}

void TestDropDownMenu::setSelectedMakesTheEntrysHeadCurrent()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    // Makes B the current head as the starting point. The spy is created afterwards so that this
    // step cannot count as a signal.
    scene->processButtonReleased_modeTwo(1, true);
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("B"));
    QSignalSpy released(scene, RELEASED);

    scene->setSelected(QStringLiteral("y"));
    // A selection made in code is silent. Code that reacts to buttonReleased therefore does not
    // hear its own setSelected() call.
    QCOMPARE(released.count(), 0);
    QCOMPARE(scene->getSelected(), QStringLiteral("y"));
    // The entry y belongs to A, so the main head changes from B to A and A's row is shown.
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("A"));
    CardoSpacerItemLayout* row = scene->getEntryRow(0);
    QVERIFY(row->isVisible());
    QCOMPARE(textColour(buttons(row).at(1)), SELECTED_ENTRY);
    QCOMPARE(textColour(buttons(row).at(0)), QColor(Qt::white));
    QVERIFY(shows(buttons(scene->getLayout(0)).at(0), ":/dropdown/mid_hov"));
    QCOMPARE(view->mask(), shownRegion(scene));
    QTRY_COMPARE(row->opacity(), 1.0);

    // A head already current: only the mark moves.
    scene->setSelected(QStringLiteral("x"));
    QCOMPARE(textColour(buttons(row).at(0)), SELECTED_ENTRY);
    QCOMPARE(textColour(buttons(row).at(1)), QColor(Qt::white));
    // Names of heads are accepted as well as names of entries.
    scene->setSelected(QStringLiteral("A"));
    QCOMPARE(scene->getSelected(), QStringLiteral("A"));
    QCOMPARE(released.count(), 0);
}

void TestDropDownMenu::unknownNameChangesNothing()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    scene->setSelected(QStringLiteral("y"));
    QSignalSpy released(scene, RELEASED);
    // Names are compared with regard to case, so Y does not match the entry y. The message is
    // expected, and the earlier selection stays.
    QTest::ignoreMessage(QtDebugMsg, "Menu option (\"Y\") not found");
    scene->setSelected(QStringLiteral("Y"));
    QCOMPARE(scene->getSelected(), QStringLiteral("y"));
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("A"));
    QCOMPARE(textColour(buttons(scene->getEntryRow(0)).at(1)), SELECTED_ENTRY);
    QCOMPARE(released.count(), 0);
}

void TestDropDownMenu::clearingTheSelection()
{
    build({"A", "B"}, {{"x", "y"}, {"z"}}, DropDownMenuScene::ModeTwo);
    scene->setSelected(QStringLiteral("z"));
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("B"));
    openHeadsList();

    // Without a name the menu goes back to its first head, closes the open list and takes the
    // light off every head in it.
    scene->setSelected();
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("A"));
    QVERIFY(!scene->getLayout(0)->isVisible());
    QVERIFY(scene->getEntryRow(0)->isVisible());
    QVERIFY(!scene->getEntryRow(1)->isVisible());
    QVERIFY(!scene->getMainHead()->isDisabled());
    for (CardoButton* head : buttons(scene->getLayout(0)))
        QVERIFY(!shows(head, ":/dropdown/mid_hov") && !shows(head, ":/dropdown/bottom_mid_hov"));
    // In this mode getSelected() keeps the last name after clearing. In the first mode it becomes
    // empty, as modeOneSetSelected() shows.
    QCOMPARE(scene->getSelected(), QStringLiteral("z"));
    QCOMPARE(view->mask(), shownRegion(scene));
}

void TestDropDownMenu::modeOneHeadWithoutEntries()
{
    build({"Rooms", "Help"}, {{"Kitchen", "Study"}, {}}, DropDownMenuScene::ModeOne);
    QSignalSpy released(scene, RELEASED);
    const QList<CardoButton*> heads = buttons(scene->getHeadRow());
    QCOMPARE(heads.size(), 2);
    QCOMPARE(heads.at(1)->getId(), 1);
    // The first mode has one list per head, even for a head without entries, so a head's index is
    // also the index of its list.
    QCOMPARE(scene->getLayoutCount(), 2);

    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(1)));
    // The empty list does become visible, but with no contents it adds nothing to see. The head
    // therefore stays enabled and white and can still receive the release that makes the choice.
    QVERIFY(scene->getLayout(1)->isVisible());
    QVERIFY(!scene->getLayout(1)->hasContents());
    QVERIFY(!scene->getLayout(0)->isVisible());
    QVERIFY(!heads.at(1)->isDisabled());
    QCOMPARE(textColour(heads.at(1)), QColor(Qt::white));
    QCOMPARE(view->mask(), shownRegion(scene));

    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(1)));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("Help"));
    QCOMPARE(scene->getSelected(), QStringLiteral("Help"));
    QVERIFY(shows(heads.at(1), ":/dropdown/head_mid_sel"));
    QVERIFY(!shows(heads.at(0), ":/dropdown/head_mid_sel"));
}

void TestDropDownMenu::modeOneEntry()
{
    build({"Rooms", "Help"}, {{"Kitchen", "Study"}, {}}, DropDownMenuScene::ModeOne);
    QSignalSpy released(scene, RELEASED);
    const QList<CardoButton*> heads = buttons(scene->getHeadRow());
    CardoSpacerItemLayout* list = scene->getLayout(0);
    // Each list hangs below its own head: at the head's x and one head height down.
    QCOMPARE(list->pos(), QPointF(heads.at(0)->scenePos().x(), headHeight()));
    QCOMPARE(scene->getLayout(1)->pos().x(), heads.at(1)->scenePos().x());

    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(0)));
    QVERIFY(list->isVisible());
    QVERIFY(heads.at(0)->isDisabled());
    QVERIFY(shows(heads.at(0), ":/dropdown/head_mid"));
    QCOMPARE(textColour(heads.at(0)), QColor(Qt::black));
    QCOMPARE(view->mask(), shownRegion(scene));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(0)));
    // A head with entries only opens its list. Its release is no choice and sends no signal.
    QCOMPARE(released.count(), 0);

    const QList<CardoButton*> entries = buttons(list);
    // Two heads take the ids 0 and 1, so the entries start at 2.
    QCOMPARE(entries.at(0)->getId(), 2);
    QCOMPARE(entries.at(1)->getId(), 3);
    QCOMPARE(textColour(entries.at(0)), QColor(Qt::black));
    QCOMPARE(entries.at(0)->boundingRect().width(), 140.0);
    click(entries.at(1));
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("Study"));
    QCOMPARE(scene->getSelected(), QStringLiteral("Study"));
    QVERIFY(!list->isVisible());
    QVERIFY(!heads.at(0)->isDisabled());
    QCOMPARE(textColour(heads.at(0)), QColor(Qt::white));
    // Choosing an entry marks two buttons, the entry in its list and the head above it, so the
    // choice can be seen with the list closed.
    QVERIFY(shows(heads.at(0), ":/dropdown/head_mid_sel"));
    QVERIFY(shows(entries.at(1), ":/dropdown/bottom_mid_hov"));
    QVERIFY(shows(entries.at(0), ":/dropdown/mid_nom"));
    QCOMPARE(view->mask(), shownRegion(scene));

    // Opening another head closes this one's list.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(0)));
    QVERIFY(list->isVisible());
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(heads.at(1)));
    QVERIFY(!list->isVisible());
    QVERIFY(!heads.at(0)->isDisabled());
}

void TestDropDownMenu::modeOneSetSelected()
{
    build({"Rooms", "Help"}, {{"Kitchen", "Study"}, {}}, DropDownMenuScene::ModeOne);
    QSignalSpy released(scene, RELEASED);
    const QList<CardoButton*> heads = buttons(scene->getHeadRow());
    const QList<CardoButton*> entries = buttons(scene->getLayout(0));

    scene->setSelected(QStringLiteral("Kitchen"));
    QCOMPARE(scene->getSelected(), QStringLiteral("Kitchen"));
    QVERIFY(shows(heads.at(0), ":/dropdown/head_mid_sel"));
    QVERIFY(shows(entries.at(0), ":/dropdown/mid_hov"));
    QVERIFY(shows(entries.at(1), ":/dropdown/bottom_mid_nom"));

    // Moving the selection to a head without entries has to clear both old marks, the one on the
    // Rooms head and the one on the Kitchen entry.
    scene->setSelected(QStringLiteral("Help"));
    QVERIFY(shows(heads.at(1), ":/dropdown/head_mid_sel"));
    QVERIFY(!shows(heads.at(0), ":/dropdown/head_mid_sel"));
    QVERIFY(shows(entries.at(0), ":/dropdown/mid_nom"));

    scene->setSelected();
    QVERIFY(scene->getSelected().isEmpty());
    QVERIFY(!shows(heads.at(1), ":/dropdown/head_mid_sel"));
    QCOMPARE(released.count(), 0);
}

void TestDropDownMenu::twentyOneEntriesShowTwenty()
{
    QStringList many;
    for (int i = 1; i <= 21; ++i)
        many << QStringLiteral("Entry %1").arg(i);
    build({"Rooms"}, {many}, DropDownMenuScene::ModeOne);
    const QList<CardoButton*> entries = buttons(scene->getLayout(0));
    // All 21 buttons are created, but the list takes in 20. The last one has neither a parent nor
    // a scene, so it cannot be shown or clicked.
    QCOMPARE(entries.size(), 21);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(entries.at(i)->parentItem(), scene->getLayout(0));
    QVERIFY(!entries.at(20)->scene());
    // One head takes the id 0, so the entry number 21 has the id 21: buttons without a place are
    // numbered too.
    QCOMPARE(entries.at(20)->getId(), 21);

    // The same for a row of entries of the second mode (the leak sanitizer
    // checks that the unplaced buttons go with the scene).
    DropDownMenuScene two(nullptr, {"A"}, {many}, DropDownMenuScene::ModeTwo);
    const QList<CardoButton*> row = buttons(two.getEntryRow(0));
    QCOMPARE(row.size(), 21);
    QCOMPARE(row.at(19)->scene(), &two);
    QVERIFY(!row.at(20)->scene());
}

void TestDropDownMenu::leaveGrabsAndOutsidePressCloses()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    // Leaving with every list closed grabs nothing.
    leaveView();
    // With no list open there is nothing that a press elsewhere would have to close.
    QVERIFY(!QWidget::mouseGrabber());

    openHeadsList();
    leaveView();
    // The mask keeps events outside the menu from reaching the view. The grab brings them in, so
    // that the next press can close the list.
    QCOMPARE(QWidget::mouseGrabber(), view);

    // The next press anywhere (here far outside the menu) closes the list.
    sendToView(QEvent::MouseButtonPress, QPoint(900, 400));
    // That press has to end the grab along with the list, or the rest of the application would get
    // no mouse input.
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!scene->getLayout(0)->isVisible());
    QVERIFY(!scene->getMainHead()->isDisabled());
    QCOMPARE(view->mask(), shownRegion(scene));
    QCOMPARE(view->mask().boundingRect().bottom(), headHeight() + 2);
}

void TestDropDownMenu::moveBackInsideEndsGrab()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    openHeadsList();
    leaveView();
    QCOMPARE(QWidget::mouseGrabber(), view);

    // Moving outside the mask keeps the grab; moving over the list ends it.
    sendToView(QEvent::MouseMove, QPoint(900, 400));
    QCOMPARE(QWidget::mouseGrabber(), view);
    // Over the list the view receives events without a grab. The grab ends, and the list stays
    // open for a choice.
    sendToView(QEvent::MouseMove, at(buttons(scene->getLayout(0)).at(0)));
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(scene->getLayout(0)->isVisible());
}

void TestDropDownMenu::choiceInCodeEndsGrab()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    openHeadsList();
    leaveView();
    QCOMPARE(QWidget::mouseGrabber(), view);

    // The list closes without a click: the view lets go of the mouse.
    scene->setSelected(QStringLiteral("B"));
    QVERIFY(!scene->getLayout(0)->isVisible());
    QVERIFY(!QWidget::mouseGrabber());
}

void TestDropDownMenu::closePopup()
{
    build({"A", "B"}, {{"x", "y"}, {}}, DropDownMenuScene::ModeTwo);
    openHeadsList();
    leaveView();
    // Closing through the view has the same result as a press outside: no grab, a hidden list, a
    // white head and a smaller mask.
    view->closePopup();
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!scene->getLayout(0)->isVisible());
    QCOMPARE(textColour(scene->getMainHead()), QColor(Qt::white));
    QCOMPARE(view->mask(), shownRegion(scene));
}

void TestDropDownMenu::pressOnEmptySpaceCloses()
{
    build({"Rooms", "Help"}, {{"Kitchen", "Study"}, {}}, DropDownMenuScene::ModeOne);
    CardoButton* rooms = buttons(scene->getHeadRow()).at(0);
    // The first press opens the list and disables the head.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(rooms));
    QVERIFY(scene->getLayout(0)->isVisible());
    // A press on the open head itself (disabled) reaches no item either.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(rooms));
    QVERIFY(!scene->getLayout(0)->isVisible());
    // The head has to be enabled again, or its list could not be opened another time.
    QVERIFY(!rooms->isDisabled());
    QCOMPARE(textColour(rooms), QColor(Qt::white));
}

void TestDropDownMenu::extraItemListsIgnored()
{
    // Lists are matched to heads by position. With one head and two lists the second has no head
    // and is dropped with a warning.
    QTest::ignoreMessage(QtWarningMsg, "DropDownMenuScene: ignoring 1 item lists without a head");
    build({"Rooms"}, {{"Kitchen"}, {"Orphan"}}, DropDownMenuScene::ModeOne);
    QCOMPARE(scene->getLayoutCount(), 1);
    // Entries of the dropped list cannot be selected: the name is reported as not found and the
    // selection stays empty.
    QTest::ignoreMessage(QtDebugMsg, "Menu option (\"Orphan\") not found");
    scene->setSelected(QStringLiteral("Orphan"));
    QVERIFY(scene->getSelected().isEmpty());
}

void TestDropDownMenu::modeTwoWithoutHeads()
{
    QTest::ignoreMessage(QtWarningMsg, "DropDownMenuScene: a menu of the second mode without heads");
    // The main head exists even when there is no head to show in it, so its text is empty and
    // there are no entry rows.
    build({}, {}, DropDownMenuScene::ModeTwo);
    QVERIFY(scene->getMainHead()->getText().isEmpty());
    QCOMPARE(scene->getEntryRowCount(), 0);
    // The list can still be opened, but it has no contents.
    openHeadsList();
    QVERIFY(!scene->getLayout(0)->hasContents());
    // Clearing normally returns to the first head. Here there is none, and the call has to get by
    // without it, as does cancelPopup() with an empty list.
    scene->setSelected();
    scene->cancelPopup();
    QVERIFY(!scene->getLayout(0)->isVisible());
}

// As the test class is defined in this source file, its moc output is included at the end, after
// the class.
ORVANE_GUI_TEST_MAIN(TestDropDownMenu)
#include "tst_dropdownmenu.moc"
