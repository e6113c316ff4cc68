/*
 * Drives a drop-down menu scene through a view and checks that adding and removing heads at run
 * time keeps the heads list, uids, item lists and entry rows in one order. init() makes a fresh
 * view, each test calls build() to put a scene into it, and cleanup() deletes both, so no menu is
 * carried from one test to the next. The tests change the scene, then call verifyAligned() with
 * the state they expect, or click with the mouse and read the released signals. Two tests at the
 * end follow rows that slide and compare the view's mask with the region shown.
 */
#include "TestMain.h"

#include "CardoButton.h"
#include "CardoSpacerItemLayout.h"
#include "ClientResources.h"
#include "DropDownMenuScene.h"
#include "DropDownMenuView.h"
#include "DropDownMenuProbes.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using Released = void (DropDownMenuScene::*)(QString);
using ReleasedUid = void (DropDownMenuScene::*)(int, QString);
// The signal is overloaded, so each typed pointer picks one overload; the bare member address
// would be ambiguous in connect() and QSignalSpy.
const Released HEADS_RELEASED = &DropDownMenuScene::buttonReleased;
const ReleasedUid HEADS_RELEASED_UID = &DropDownMenuScene::buttonReleased;

// Every signal of the scene in the order it came.
struct ReleaseRecorder {
    // A release by name is logged as "S" and one with a uid as "3:S", so a single list tells which
    // overloads fired and in what order.
    QStringList log;
    // The lambdas capture this and the connections last as long as the scene, so the recorder must
    // stay where it is and outlive the releases it watches.
    explicit ReleaseRecorder(DropDownMenuScene* scene)
    {
        QObject::connect(scene, HEADS_RELEASED, [this](const QString& name) { log << name; });
        QObject::connect(scene, HEADS_RELEASED_UID, [this](int uid, const QString& name) {
            log << QStringLiteral("%1:%2").arg(uid).arg(name);
        });
    }
};

}

class TestDropDownMenuHeads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addingWidensTheHeadsList_data();
    void addingWidensTheHeadsList();
    void addingChangesNothing_data();
    void addingChangesNothing();
    void addedHeadReportsItsUid_data();
    void addedHeadReportsItsUid();
    void removingKeepsTheBottomSkins_data();
    void removingKeepsTheBottomSkins();
    void removedHeadsSuccessorKeepsItsOwnRow();
    void removingTheBarsRowHandsItsCellOn();
    void removingChangesNothing();
    void addingWhileTheHeadsListIsOpen();
    void seededAddsAndRemovesStayAligned();
    void slideFollowedByTheMask();
    void replacedRowsSlideBack();

private:
    // Call it once in a test: it overwrites the scene pointer without deleting a former scene.
    void build(const QStringList& heads, const QList<QStringList>& items,
               DropDownMenuScene::Mode mode = DropDownMenuScene::ModeTwo);
    QPoint at(QGraphicsItem* item) const
    {
        // Mouse events go to the viewport, so the centre is mapped to viewport coordinates. It is
        // worked out at each call because rows move.
        return view->mapFromScene(item->sceneBoundingRect().center());
    }
    void click(QGraphicsItem* item)
    {
        // Taken before the press, so that the release lands on the same spot even if the press
        // moves or hides the item.
        const QPoint point = at(item);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    // Opens the heads list and chooses the head at that position.
    void chooseHead(int head)
    {
        // Only a press, no release: the list has to be open on the press already.
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene->getMainHead()));
        QVERIFY(scene->getLayout(0)->isVisible());
        // The index counts the heads in the list as it is now; after a removal the later heads
        // have moved up by one.
        click(DropDownMenuProbes::buttons(scene->getLayout(0)).at(head));
    }
    // Heads, uids, item lists and rows in one order; ids without gaps.
    void verifyAligned(const QStringList& heads, const QList<QStringList>& items,
                       const QList<int>& uids);

    // Both are owned by the test object and null outside a running test.
    DropDownMenuView* view = nullptr;
    DropDownMenuScene* scene = nullptr;
};

void TestDropDownMenuHeads::initTestCase()
{
    initClientResources();
    // A missing resource gives a null pixmap. A failure here stops the whole run before any skin
    // is compared.
    QVERIFY(!QPixmap(QStringLiteral(":/dropdown/bottom_mid_nom")).isNull());
}

void TestDropDownMenuHeads::init()
{
    view = DropDownMenuProbes::menuView(QSize(1000, 700));
}

void TestDropDownMenuHeads::cleanup()
{
    // A press without its release, as in chooseHead(), can leave a widget holding the mouse, and
    // the grab would reach into the next test.
    if (QWidget::mouseGrabber())
        QWidget::mouseGrabber()->releaseMouse();
    // A graphics view does not own its scene, so both need a delete; the view goes first and never
    // points at a dead scene.
    delete view;
    delete scene;
    // Without the reset, a test that ends before build() would make the next cleanup() delete the
    // same scene twice.
    view = nullptr;
    scene = nullptr;
}

void TestDropDownMenuHeads::build(const QStringList& heads, const QList<QStringList>& items,
                                  DropDownMenuScene::Mode mode)
{
    scene = new DropDownMenuScene(nullptr, heads, items, mode);
    QVERIFY(DropDownMenuProbes::showMenu(view, scene));
}

// Needs at least one head, since it reads the first and last button and row 0. A failing check
// returns from this function only, so a caller that loops has to ask QTest::currentTestFailed().
// In uids, -1 stands for a head without one.
void TestDropDownMenuHeads::verifyAligned(const QStringList& heads,
                                          const QList<QStringList>& items, const QList<int>& uids)
{
    const int n = heads.size();
    QCOMPARE(scene->getHeads(), heads);
    QCOMPARE(scene->getItemLists(), items);
    for (int h = 0; h < n; ++h)
        QCOMPARE(scene->getUid(h), uids.at(h));
    const QList<CardoButton*> headList = DropDownMenuProbes::buttons(scene->getLayout(0));
    QCOMPARE(headList.size(), n);
    for (int h = 0; h < n; ++h) {
        QCOMPARE(headList.at(h)->getId(), h);
        QCOMPARE(headList.at(h)->getOriginalString(), heads.at(h));
        // All heads share one width, whichever name is the longest.
        QCOMPARE(headList.at(h)->boundingRect().width(), headList.first()->boundingRect().width());
    }
    // Either skin of the bottom place will do, as the button may be hovered at this moment.
    QVERIFY(DropDownMenuProbes::shows(headList.last(), ":/dropdown/bottom_mid_nom")
            || DropDownMenuProbes::shows(headList.last(), ":/dropdown/bottom_mid_hov"));
    QCOMPARE(scene->getEntryRowCount(), n);
    // Heads take the ids 0 to n - 1 and the entries run on from n, row after row. With A {a1, a2}
    // and B {b1}, A and B are 0 and 1, a1 and a2 are 2 and 3, and b1 is 4.
    int id = n;
    for (int h = 0; h < n; ++h) {
        CardoSpacerItemLayout* row = scene->getEntryRow(h);
        // Every row is a child of the bar, even though only the first one has a cell in it.
        QCOMPARE(row->parentItem(), scene->getBar());
        const QList<CardoButton*> entries = DropDownMenuProbes::buttons(row);
        QCOMPARE(entries.size(), items.at(h).size());
        for (int e = 0; e < entries.size(); ++e) {
            QCOMPARE(entries.at(e)->getText(), items.at(h).at(e));
            QCOMPARE(entries.at(e)->getId(), id++);
        }
    }
    // The bar holds the logo, the main head and the first row, nothing else.
    const QList<CardoCell> barCells = scene->getBar()->cellList();
    QCOMPARE(barCells.size(), 3);
    // The cast gives both sides of QCOMPARE the same type, which it demands.
    QCOMPARE(barCells.at(1).item, static_cast<QGraphicsItem*>(scene->getMainHead()));
    QCOMPARE(barCells.at(2).item, static_cast<QGraphicsItem*>(scene->getEntryRow(0)));
    // The main head keeps its width however wide the heads list grows.
    QCOMPARE(scene->getMainHead()->boundingRect().width(), 120.0);
    int shown = 0;
    for (int h = 0; h < n; ++h) {
        // Rows without a cell are not placed by the bar's cells, so their height is compared with
        // that of row 0.
        QCOMPARE(scene->getEntryRow(h)->y(), scene->getEntryRow(0)->y());
        shown += scene->getEntryRow(h)->isVisible() ? 1 : 0;
    }
    // None at all is fine too: a head without entries shows no row.
    QVERIFY(shown <= 1);
}

void TestDropDownMenuHeads::addingWidensTheHeadsList_data()
{
    QTest::addColumn<QStringList>("heads");
    QTest::newRow("list of 140") << QStringList{"A", "B"};
    // This list starts out wider than 180, so the row catches an add that would shrink it.
    QTest::newRow("list wider than 180") << QStringList{"A", "Media Server in the Living Room Upstairs"};
}

void TestDropDownMenuHeads::addingWidensTheHeadsList()
{
    QFETCH(QStringList, heads);
    build(heads, {{"x"}, {}});
    const qreal before = DropDownMenuProbes::buttons(scene->getLayout(0)).first()->boundingRect().width();
    scene->addMenuItem(QStringLiteral("Server"), 0, {});
    // Adding brings a narrower list up to 180 and leaves a wider one at its width.
    const qreal expected = qMax(before, 180.0);
    for (CardoButton* head : DropDownMenuProbes::buttons(scene->getLayout(0)))
        QCOMPARE(head->boundingRect().width(), expected);
    QCOMPARE(scene->getMainHead()->boundingRect().width(), 120.0);
    QCOMPARE(scene->getLayout(0)->boundingRect().width(), expected);
    // The new head goes to the end. Its uid 0 is a real uid and must not be confused with -1.
    verifyAligned(heads << QStringLiteral("Server"), {{"x"}, {}, {}}, {-1, -1, 0});
}

void TestDropDownMenuHeads::addingChangesNothing_data()
{
    // The mode travels as an int and is cast back in the test, so the enum needs no meta-type
    // declaration.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("existing head") << int(DropDownMenuScene::ModeTwo) << "B";
    QTest::newRow("first mode") << int(DropDownMenuScene::ModeOne) << "C";
}

void TestDropDownMenuHeads::addingChangesNothing()
{
    QFETCH(int, mode);
    QFETCH(QString, name);
    build({"A", "B"}, {{"x"}, {}}, DropDownMenuScene::Mode(mode));
    // The first layout may hold no buttons in the first mode, hence the checks for an empty list
    // before first() is used.
    const QList<CardoButton*> before = DropDownMenuProbes::buttons(scene->getLayout(0));
    const qreal width = before.isEmpty() ? 0 : before.first()->boundingRect().width();
    // Both overloads have to refuse, the one with a uid and the one without.
    scene->addMenuItem(name, 4, {"e"});
    scene->addMenuItem(name, {"e"});
    QCOMPARE(scene->getHeads(), (QStringList{"A", "B"}));
    QCOMPARE(scene->getUid(1), -1);
    // Compares pointers: the very same buttons must still be there, not new ones that look alike.
    QCOMPARE(DropDownMenuProbes::buttons(scene->getLayout(0)), before);
    if (!before.isEmpty())
        QCOMPARE(before.first()->boundingRect().width(), width);
    if (mode == DropDownMenuScene::ModeTwo) {
        verifyAligned({"A", "B"}, {{"x"}, {}}, {-1, -1});
        return;
    }
    QCOMPARE(scene->getLayoutCount(), 2);
    // Removing in the first mode changes nothing either.
    scene->removeMenuItem(QStringLiteral("A"));
    QCOMPARE(scene->getHeads(), (QStringList{"A", "B"}));
}

void TestDropDownMenuHeads::addedHeadReportsItsUid_data()
{
    // A head with a uid is reported twice, by name and then with the uid. The values would show a
    // narrowed uid: in eight bits 256 comes back as 0, and in a signed byte 200 comes back as -56.
    QTest::addColumn<int>("uid");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("uid 3") << 3 << QStringList{"S", "3:S"};
    QTest::newRow("uid 0") << 0 << QStringList{"S", "0:S"};
    QTest::newRow("uid 200") << 200 << QStringList{"S", "200:S"};
    QTest::newRow("uid 256") << 256 << QStringList{"S", "256:S"};
    QTest::newRow("no uid") << -1 << QStringList{"S"};
}

void TestDropDownMenuHeads::addedHeadReportsItsUid()
{
    QFETCH(int, uid);
    QFETCH(QStringList, expected);
    build({"A", "B"}, {{"x", "y"}, {}});
    // The overload without a uid must leave -1 behind, which getUid() then returns.
    if (uid == -1)
        scene->addMenuItem(QStringLiteral("S"), {});
    else
        scene->addMenuItem(QStringLiteral("S"), uid, {});
    QCOMPARE(scene->getUid(2), uid);
    ReleaseRecorder recorder(scene);
    // A and B hold positions 0 and 1, so the added head is at 2.
    chooseHead(2);
    QCOMPARE(recorder.log, expected);
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("S"));
    // The chosen head has no entries, so the row of A that was shown before must be hidden and no
    // other row takes its place.
    for (int h = 0; h < scene->getEntryRowCount(); ++h)
        QVERIFY(!scene->getEntryRow(h)->isVisible());
    QCOMPARE(view->mask(), DropDownMenuProbes::shownRegion(scene));

    // A head given to the constructor still reports its name only.
    recorder.log.clear();
    chooseHead(1);
    QCOMPARE(recorder.log, QStringList{"B"});
}

void TestDropDownMenuHeads::removingKeepsTheBottomSkins_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("last head") << "C" << QStringList{"A", "B"};
    QTest::newRow("middle head") << "B" << QStringList{"A", "C"};
    QTest::newRow("first head") << "A" << QStringList{"B", "C"};
}

void TestDropDownMenuHeads::removingKeepsTheBottomSkins()
{
    QFETCH(QString, removed);
    QFETCH(QStringList, left);
    build({"A", "B"}, {{"x"}, {"y"}});
    // Added at run time, so the list mixes heads from the constructor with a later one.
    scene->addMenuItem(QStringLiteral("C"), 7, {"z"});
    const QList<CardoButton*> before = DropDownMenuProbes::buttons(scene->getLayout(0));
    // Only the last button wears the bottom skin. Removing C has to hand it to B, while removing A
    // or B has to leave it on C.
    QVERIFY(DropDownMenuProbes::shows(before.at(1), ":/dropdown/mid_nom"));
    QVERIFY(DropDownMenuProbes::shows(before.at(2), ":/dropdown/bottom_mid_nom"));

    scene->removeMenuItem(removed);
    const QList<CardoButton*> after = DropDownMenuProbes::buttons(scene->getLayout(0));
    QCOMPARE(after.size(), 2);
    QVERIFY(DropDownMenuProbes::shows(after.at(0), ":/dropdown/mid_nom"));
    QVERIFY(DropDownMenuProbes::shows(after.at(1), ":/dropdown/bottom_mid_nom"));
    // The hover skin of the last button is the bottom one too.
    after.at(1)->setDownState();
    QVERIFY(DropDownMenuProbes::shows(after.at(1), ":/dropdown/bottom_mid_hov"));
    after.at(1)->setUpState();

    QList<QStringList> items{{"x"}, {"y"}, {"z"}};
    QList<int> uids{-1, -1, 7};
    // The position in the old order picks what goes from both lists. For "B" it is 1, which leaves
    // the items {x}, {z} and the uids -1, 7.
    const int k = QStringList({"A", "B", "C"}).indexOf(removed);
    items.removeAt(k);
    uids.removeAt(k);
    verifyAligned(left, items, uids);
}

void TestDropDownMenuHeads::removedHeadsSuccessorKeepsItsOwnRow()
{
    build({"A", "B", "C"}, {{"a1", "a2"}, {"b1"}, {"c1", "c2", "c3"}});
    // Listens to the overload with the name only, so each release counts once.
    QSignalSpy released(scene, HEADS_RELEASED);
    scene->removeMenuItem(QStringLiteral("B"));

    // With B gone, position 1 belongs to C. A row still tied to the old position would show b1
    // here.
    chooseHead(1);
    QCOMPARE(released.count(), 1);
    QCOMPARE(released.at(0).at(0).toString(), QStringLiteral("C"));
    CardoSpacerItemLayout* rowC = scene->getEntryRow(1);
    QVERIFY(rowC->isVisible());
    QVERIFY(!scene->getEntryRow(0)->isVisible());
    const QList<CardoButton*> entries = DropDownMenuProbes::buttons(rowC);
    QCOMPARE(entries.at(0)->getText(), QStringLiteral("c1"));
    // The row fades in; the click waits until it is fully opaque.
    QTRY_COMPARE(rowC->opacity(), 1.0);

    click(entries.at(2));
    QCOMPARE(released.count(), 2);
    QCOMPARE(released.at(1).at(0).toString(), QStringLiteral("c3"));
    QCOMPARE(scene->getSelected(), QStringLiteral("c3"));
    // Ids are dealt out anew after a removal: two heads, then two entries of A, then position 2 in
    // the row of C, which makes 6. Before the removal this entry had 8.
    QCOMPARE(entries.at(2)->getId(), 2 + 2 + 2);
}

void TestDropDownMenuHeads::removingTheBarsRowHandsItsCellOn()
{
    build({"A", "B"}, {{"a1"}, {"b1", "b2"}});
    QSignalSpy released(scene, HEADS_RELEASED);
    // The guarded pointer turns null when the row is deleted, which tells a deleted row from one
    // that is merely hidden.
    QPointer<CardoSpacerItemLayout> rowA = scene->getEntryRow(0);
    // The row of B has to take over exactly this place once A is gone.
    const QPointF place = rowA->pos();
    QVERIFY(rowA->isVisible());

    // The current head goes: its row with it; the selection and the main
    // head's text stay.
    scene->setSelected(QStringLiteral("a1"));
    scene->removeMenuItem(QStringLiteral("A"));
    QVERIFY(rowA.isNull());
    QCOMPARE(scene->getSelected(), QStringLiteral("a1"));
    QCOMPARE(scene->getMainHead()->getText(), QStringLiteral("A"));
    // B moves up to position 0, and its row becomes the one in the bar's third cell.
    verifyAligned({"B"}, {{"b1", "b2"}}, {-1});
    QCOMPARE(scene->getEntryRow(0)->pos(), place);

    // The bar lays out and paints only living rows.
    scene->getBar()->render();
    QCOMPARE(scene->getEntryRow(0)->pos(), place);
    // Grabbing paints right away, so a deleted row still known to the scene would be touched here.
    view->viewport()->grab();
    chooseHead(0);
    QCOMPARE(released.count(), 1);
    QVERIFY(scene->getEntryRow(0)->isVisible());
    QTRY_COMPARE(scene->getEntryRow(0)->opacity(), 1.0);
    click(DropDownMenuProbes::buttons(scene->getEntryRow(0)).at(1));
    // The signal at index 0 came from choosing the head; this one is the entry's.
    QCOMPARE(released.at(1).at(0).toString(), QStringLiteral("b2"));
}

void TestDropDownMenuHeads::removingChangesNothing()
{
    build({"A", "B"}, {{"x"}, {}});
    // Names are matched with their case, and an entry's name is no head's name, so neither call
    // finds anything to remove.
    scene->removeMenuItem(QStringLiteral("a"));
    scene->removeMenuItem(QStringLiteral("x"));
    verifyAligned({"A", "B"}, {{"x"}, {}}, {-1, -1});

    // The menu keeps its last head.
    scene->removeMenuItem(QStringLiteral("A"));
    // Has to be announced before the call; the test also fails if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, "DropDownMenuScene: not removing \"B\" - the menu needs a head");
    scene->removeMenuItem(QStringLiteral("B"));
    verifyAligned({"B"}, {{}}, {-1});
    chooseHead(0);
    QCOMPARE(scene->getSelected(), QStringLiteral("B"));
}

void TestDropDownMenuHeads::addingWhileTheHeadsListIsOpen()
{
    build({"A", "B"}, {{"x"}, {}});
    // The button is left pressed without a release, so the list stays open during the add.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at(scene->getMainHead()));
    CardoSpacerItemLayout* list = scene->getLayout(0);
    QVERIFY(list->isVisible());

    scene->addMenuItem(QStringLiteral("Server"), 1, {"Music", "Photos"});
    QVERIFY(list->isVisible());
    // The main head is disabled while its list is open, and the add must not switch it back on.
    QVERIFY(scene->getMainHead()->isDisabled());
    const QList<CardoButton*> headList = DropDownMenuProbes::buttons(list);
    QCOMPARE(headList.size(), 3);
    // Laid out at once: one button under the other, the list around them.
    for (int i = 0; i < 3; ++i) {
        // A button that was made but not put into the list would have another parent or a stale
        // position.
        QCOMPARE(headList.at(i)->parentItem(), list);
        QCOMPARE(headList.at(i)->x(), 0.0);
        if (i > 0)
            QCOMPARE(headList.at(i)->y(), headList.at(i - 1)->y() + headList.at(i - 1)->boundingRect().height());
    }
    QCOMPARE(list->boundingRect().height(),
             headList.last()->y() + headList.last()->boundingRect().height());

    // The next mask takes the new head in; choosing it shows its row.
    scene->setBounds();
    QVERIFY(view->mask().contains(at(headList.at(2))));
    ReleaseRecorder recorder(scene);
    click(headList.at(2));
    QCOMPARE(recorder.log, (QStringList{"Server", "1:Server"}));
    QVERIFY(!list->isVisible());
    QVERIFY(scene->getEntryRow(2)->isVisible());
    QCOMPARE(scene->getEntryRow(2)->pos(), scene->getEntryRow(0)->pos());
    // Three heads, the one entry of A, then position 1 in this row: "Photos" has id 5.
    QCOMPARE(DropDownMenuProbes::buttons(scene->getEntryRow(2)).at(1)->getId(), 3 + 1 + 1);
}

// Applies random steps to the scene and to three plain lists that serve as the model, and compares
// the two after every step.
void TestDropDownMenuHeads::seededAddsAndRemovesStayAligned()
{
    build({"A", "B"}, {{"a1", "a2"}, {}});
    QStringList heads{"A", "B"};
    QList<QStringList> items{{"a1", "a2"}, {}};
    QList<int> uids{-1, -1};
    // The fixed seed repeats the same steps in every run, so the step number in a failure message
    // is enough to find it again.
    QRandomGenerator random(61);
    int next = 0;
    for (int step = 0; step < 200; ++step) {
        // 0 to 4 add a head, 5 to 8 remove one and 9 makes one current. Adds slightly outnumber
        // removals, so the menu tends to grow.
        const int action = random.bounded(10);
        if (action < 5) {
            // A new head, now and then a name that is a head already.
            const QString name = action == 0 && !heads.isEmpty()
                ? heads.at(random.bounded(heads.size()))
                : QStringLiteral("Server %1").arg(next++);
            QStringList entries;
            // Zero to three entries, numbered downwards: for 2 they are "e2" and then "e1".
            for (int e = random.bounded(4); e > 0; --e)
                entries << QStringLiteral("%1 e%2").arg(name).arg(e);
            // Ranges from -1 to 298, so a head without a uid comes up as well.
            const int uid = random.bounded(300) - 1;
            scene->addMenuItem(name, uid, entries);
            // The model skips a name it already has, as the scene must.
            if (!heads.contains(name)) {
                heads << name;
                items << entries;
                uids << uid;
            }
        } else if (action < 9) {
            // The model never becomes empty, because the last head is not removed; bounded()
            // therefore gets at least 1.
            const int k = random.bounded(heads.size());
            if (heads.size() == 1) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not removing"));
            } else {
                heads.removeAt(k);
                items.removeAt(k);
                uids.removeAt(k);
            }
            // The name is read from the scene, which still has the old list. The model has already
            // dropped position k, so its own k would be the next head or past the end.
            scene->removeMenuItem(scene->getHeads().at(k));
        } else {
            // Make a head current, so that the current one is removed too.
            const int k = random.bounded(heads.size());
            // The ids of heads equal their positions, so k serves as the button id.
            scene->processButtonReleased_modeTwo(k, false);
            QCOMPARE(scene->getSelected(), heads.at(k));
        }
        verifyAligned(heads, items, uids);
        // A failed check in verifyAligned() does not leave this loop, so it has to be asked for
        // here.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
    }
}

void TestDropDownMenuHeads::slideFollowedByTheMask()
{
    build({"A"}, {{"x", "y"}});
    CardoSpacerItemLayout* row = scene->getEntryRow(0);
    // Lets the first fade finish, so that only the slide is under way below.
    QTRY_COMPARE(row->opacity(), 1.0);
    const qreal start = row->x();
    // Whole pixels, so the end position can be compared exactly.
    const int target = int(start) + 300;

    scene->animate_move_x(row, target);
    // Each step moves the row and the mask after it.
    QTRY_VERIFY(row->x() > start + 10);
    QCOMPARE(view->mask(), DropDownMenuProbes::shownRegion(scene));
    QTRY_COMPARE(row->x(), qreal(target));
    QCOMPARE(view->mask(), DropDownMenuProbes::shownRegion(scene));
    // The row now reaches furthest right of all that is shown, so the mask has to end where the
    // row ends.
    QCOMPARE(view->mask().boundingRect().right(), int(row->sceneBoundingRect().right()));

    // Zero is a target like any other and has to be reached exactly.
    scene->animate_move_x(row, 0);
    QTRY_COMPARE(row->x(), 0.0);
    QVERIFY(!qIsNaN(row->x()));
    QCOMPARE(view->mask(), DropDownMenuProbes::shownRegion(scene));
}

void TestDropDownMenuHeads::replacedRowsSlideBack()
{
    build({"A", "B"}, {{"x", "y"}, {"z"}});
    CardoSpacerItemLayout* row = scene->getEntryRow(0);
    const QPointF place = row->pos();
    // Both rows are pushed 80 pixels off, so the add has something to put back.
    row->setX(place.x() + 80);
    scene->getEntryRow(1)->setX(place.x() + 80);

    scene->addMenuItem(QStringLiteral("S"), 2, {"s"});
    // The hidden rows are in place at once; the shown one slides there.
    QCOMPARE(scene->getEntryRow(1)->pos(), place);
    QCOMPARE(scene->getEntryRow(2)->pos(), place);
    // Read right after the add: still being off to the right proves that the row slides and does
    // not jump.
    QVERIFY(row->x() > place.x());
    QTRY_COMPARE(row->x(), place.x());
    QCOMPARE(view->mask(), DropDownMenuProbes::shownRegion(scene));
}

// The test class is declared in a source file, so the moc output is included below, after the
// class it describes.
ORVANE_GUI_TEST_MAIN(TestDropDownMenuHeads)
#include "tst_dropdownmenuheads.moc"
