/*
 * Drives real side bars with mouse, context menu and layout events. The tests check the tree of
 * entries and its display order, the selected and open marks that an entry shares with its label,
 * and the moment at which styles are applied again. Refreshes are watched from two ends, the
 * limiter's firedN signal and the StyleChange events of a label, while looks are read from
 * rendered pixels. initTestCase has to run first: it brings in the style sheet that the fixtures
 * copy and installs the recorder that takes the place of running menus.
 */
#include "TestMain.h"

#include "AutoScrollArea.h"
#include "ShellPieces.h"
#include "SideBar.h"
#include "SideBarEntry.h"
#include "SideBarInputSourcesMenu.h"
#include "SideBarLabel.h"
#include "SignalRateLimiter.h"
#include "WidgetProbes.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QVBoxLayout>

using namespace WidgetProbes;

namespace {

// Counts the style re-evaluations a widget goes through.
class StyleChangeCounter : public QObject
{
public:
    // Counting starts here, so the tests attach a counter once their setup is done. Qt drops a
    // destroyed filter by itself, so nothing has to be removed at the end.
    explicit StyleChangeCounter(QWidget* widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // The event goes on to the widget, so counting does not change the restyling that is being
        // counted.
        return false;
    }
};

// Records the context menus run instead of running them.
class RecordingPieces : public ShellPieces
{
public:
    // Returns at once with no action, as a menu closed without a choice would, so no test blocks
    // on a popup. Both lists grow together: the same index in each belongs to the same menu.
    QAction* runMenu(QMenu* menu, const QPoint& globalPos) override
    {
        positions << globalPos;
        actionCounts << menu->actions().size();
        return nullptr;
    }
    QList<QPoint> positions;
    QList<int> actionCounts;
};

// An upper bound on a style refresh: it fires 20 ms after the last change
// and then restyles the bar, which a sanitized build on a loaded machine can
// take seconds to do.
const int REFRESH_WAIT_MS = 30000;

// A side bar in a window that carries the application sheet, as the main
// window does.
struct StyledSideBar
{
    StyledSideBar()
    {
        // The sheet goes on the window and not on the bar. A test that later finds the window's
        // sheet on the bar has therefore seen the bar take it over in a refresh.
        window.setStyleSheet(qApp->styleSheet());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Makes the window the parent of the bar, which was created without one, so the bar is
        // deleted with the window.
        layout->addWidget(bar);
        window.resize(240, 480);
        // Shown, so that the side bar is polished and a new sheet re-polishes it.
        window.show();
    }
    QWidget window;
    SideBar* bar = new SideBar(nullptr);
};

// The children of an entry in display order, read from its layout.
QStringList displayOrder(SideBarEntry* parent)
{
    QStringList texts;
    const QList<SideBarEntry*> children = parent->childEntries();
    if (children.isEmpty())
        return texts;
    // childEntries() keeps the order of addition, so the places are read from the layout of the
    // widget that the children share. That widget is reached through the first child, hence the
    // early return for an entry without children.
    QLayout* layout = children.first()->parentWidget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* entry = qobject_cast<SideBarEntry*>(layout->itemAt(i)->widget()))
            texts << entry->text();
    }
    return texts;
}

// Where the opaque pixels of the icon appear in the image; (-1, -1) when
// they do not.
QPoint findIcon(const QImage& image, const QImage& icon)
{
    // Tries each place where the whole icon fits, the far edges included: a 10 pixel wide icon in
    // a 30 pixel wide image is tried at x = 0 to 20. An icon larger than the image is tried
    // nowhere and gives (-1, -1).
    for (int y = 0; y + icon.height() <= image.height(); ++y) {
        for (int x = 0; x + icon.width() <= image.width(); ++x) {
            bool match = true;
            // Counts the pixels really compared. An icon without an opaque pixel would otherwise
            // match at the first place tried.
            int opaque = 0;
            for (int iy = 0; match && iy < icon.height(); ++iy) {
                for (int ix = 0; match && ix < icon.width(); ++ix) {
                    // Pixels that are not fully opaque are blended with the ground when drawn, so
                    // their colour in the image cannot be foretold from the icon alone.
                    const QColor c = icon.pixelColor(ix, iy);
                    if (c.alpha() < 255)
                        continue;
                    ++opaque;
                    match = near(image.pixelColor(x + ix, y + iy), c, 2);
                }
            }
            if (match && opaque > 0)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

bool containsIcon(const QImage& image, const QImage& icon)
{
    // A find in column 0 counts, as only a miss gives a negative x.
    return findIcon(image, icon).x() >= 0;
}

QImage skin(const QString& name)
{
    return QImage(name).convertToFormat(QImage::Format_ARGB32);
}

// Sends the release alone, without a press, to the label of the entry. Only x varies, as it
// decides whether the arrow or the rest of the row is hit.
void release(SideBarEntry* entry, int x)
{
    QTest::mouseRelease(entry->label(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
}

} // namespace

class TestSideBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void entriesGoToTheBottom();
    void addChild_data();
    void addChild();
    void setChildIndex_data();
    void setChildIndex();
    void firstChildClosesAndHides();
    void toggling_data();
    void toggling();
    void removeChildOfAStranger();
    void removeEntryKeepsTheEntry();

    void selectionIsExclusive();
    void selectMarksAndSignalsTwice();
    void releaseOnAHeading_data();
    void releaseOnAHeading();
    void rightClick();

    void burstRefreshesOnce();
    void unselectAllRefreshesAtOnce();
    void noAncestorSheet();
    void collapsedRefreshesWhenOpened();

    void look();
    void deezerIcons_data();
    void deezerIcons();

    void deletedEntriesLeaveTheLists();
    void inputSourcesHeading();

private:
    // Handed to ShellPieces by address, so it is a member that lives through all the tests rather
    // than a local of one of them.
    RecordingPieces m_pieces;
};

void TestSideBar::initTestCase()
{
    // Has to come before the first StyledSideBar, which copies the application's sheet. With an
    // empty sheet, comparing the bar's sheet with the window's could succeed without any refresh.
    QVERIFY(!useClientStyleSheet().isEmpty());
    // The signal spies store arguments as QVariant, which needs these pointer types registered;
    // the tests read them back with value<SideBarEntry*>().
    qRegisterMetaType<SideBarEntry*>();
    qRegisterMetaType<QMenu*>();
    ShellPieces::setInstance(&m_pieces);
}

// Runs after each test function and each data row. rightClick compares the whole lists, so entries
// left from an earlier test would break it.
void TestSideBar::cleanup()
{
    m_pieces.positions.clear();
    m_pieces.actionCounts.clear();
}

void TestSideBar::entriesGoToTheBottom()
{
    SideBar bar(nullptr);
    SideBarEntry* first = bar.addTopLevelLabel(QStringLiteral("first"));
    SideBarEntry* menu = bar.addTopLevelMenu(QStringLiteral("menu"), 0);
    // Starts with a depth and a selection that do not fit a new top-level row, to show that
    // addEntry resets both, on the entry and on its label. The 0 passed along does not bring it to
    // the front either: it lands at 2, after the two entries already there.
    auto* late = new SideBarEntry(&bar, nullptr, QStringLiteral("late"));
    late->setDepth(3);
    late->setIsSelected(true);
    QCOMPARE(bar.addEntry(late, 0), late);

    QCOMPARE(bar.indexOfEntry(first), 0);
    QCOMPARE(bar.indexOfEntry(menu), 1);
    QCOMPARE(bar.indexOfEntry(late), 2);
    // The trailing stretch stays last.
    QCOMPARE(bar.layout()->count(), 4);
    QVERIFY(bar.layout()->itemAt(3)->spacerItem());
    QCOMPARE(late->parentWidget(), &bar);
    QCOMPARE(late->depth(), 0);
    QCOMPARE(late->label()->depth(), 0);
    QVERIFY(!late->isSelected());
    QVERIFY(!late->label()->isSelected());
    // A heading is closed, a label has nothing to open.
    QCOMPARE(menu->label()->isOpen(), 0);
    QCOMPARE(first->label()->isOpen(), 2);
}

void TestSideBar::addChild_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    // Two children exist when the third is added, so 0 and 1 are places in front of one of them.
    // An index of 2, one far too large and a negative one all append.
    QTest::newRow("past the end") << 99 << QStringList{"A", "B", "new"};
    QTest::newRow("at the end") << 2 << QStringList{"A", "B", "new"};
    QTest::newRow("negative") << -1 << QStringList{"A", "B", "new"};
    QTest::newRow("first") << 0 << QStringList{"new", "A", "B"};
    QTest::newRow("between") << 1 << QStringList{"A", "new", "B"};
}

void TestSideBar::addChild()
{
    QFETCH(int, index);
    QFETCH(QStringList, order);

    SideBar bar(nullptr);
    SideBarEntry* parent = bar.addTopLevelMenu(QStringLiteral("parent"));
    bar.addChildLabel(parent, QStringLiteral("A"));
    bar.addChildLabel(parent, QStringLiteral("B"));
    SideBarEntry* added = bar.addChildLabel(parent, QStringLiteral("new"), index);

    QCOMPARE(displayOrder(parent), order);
    // The list keeps the order of addition.
    QCOMPARE(parent->childEntries().last(), added);
    QCOMPARE(added->depth(), 1);
    QCOMPARE(added->label()->depth(), 1);
}

void TestSideBar::setChildIndex_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    // The index counts the places with the moved child still in its old one. A to 2 means in front
    // of C, which stands at 2; once the old place of A closes up, A is at 1 and the order is B, A,
    // C.
    QTest::newRow("A to 2") << "A" << 2 << QStringList{"B", "A", "C"};
    QTest::newRow("C to 0") << "C" << 0 << QStringList{"C", "A", "B"};
    QTest::newRow("B to 1") << "B" << 1 << QStringList{"A", "B", "C"};
    QTest::newRow("A past the end") << "A" << 99 << QStringList{"B", "C", "A"};
    // Not a child: nothing is pulled into the layout.
    QTest::newRow("stranger") << "stranger" << 0 << QStringList{"A", "B", "C"};
}

void TestSideBar::setChildIndex()
{
    QFETCH(QString, moved);
    QFETCH(int, index);
    QFETCH(QStringList, order);

    SideBar bar(nullptr);
    SideBarEntry* parent = bar.addTopLevelMenu(QStringLiteral("parent"));
    QHash<QString, SideBarEntry*> entries;
    for (const QString& text : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
        entries[text] = bar.addChildLabel(parent, text);
    entries[QStringLiteral("stranger")] = bar.addTopLevelLabel(QStringLiteral("stranger"));
    // Taken before the move: only the layout may change, while childEntries() has to stay in the
    // order of addition.
    const QList<SideBarEntry*> added = parent->childEntries();

    parent->setChildIndex(entries[moved], index);
    QCOMPARE(displayOrder(parent), order);
    QCOMPARE(parent->childEntries(), added);
    // The stranger was added after the parent and so stays at 1 among the top-level entries, even
    // in the row that asks the parent to move it.
    QCOMPARE(bar.indexOfEntry(entries[QStringLiteral("stranger")]), 1);

    // An entry without children has nothing to move.
    SideBarEntry* leaf = entries[QStringLiteral("stranger")];
    leaf->setChildIndex(entries[QStringLiteral("A")], 0);
    QVERIFY(leaf->childEntries().isEmpty());
    // A second item would mean that A had been pulled into the leaf's layout.
    QCOMPARE(leaf->layout()->count(), 1);
    QCOMPARE(displayOrder(parent), order);
}

void TestSideBar::firstChildClosesAndHides()
{
    StyledSideBar styled;
    SideBarEntry* heading = styled.bar->addTopLevelLabel(QStringLiteral("heading"));
    QTRY_VERIFY(heading->isVisible());
    QCOMPARE(heading->isOpen(), 2);
    // Without children the entry reports 2 whatever is set, yet the set value is kept underneath.
    // That is why it is put back to 2 before the child comes, which then closes the heading, while
    // the entry left at 1 further down is still open when its child arrives.
    heading->setIsOpen(1);
    QCOMPARE(heading->isOpen(), 2);
    heading->setIsOpen(2);

    SideBarEntry* child = styled.bar->addChildLabel(heading, QStringLiteral("child"));
    QCOMPARE(heading->isOpen(), 0);
    QCOMPARE(heading->label()->isOpen(), 0);
    QVERIFY(heading->label()->clickOpens());
    // Runs pending events first, so that a show still queued for the child would be noticed by the
    // next check.
    QCoreApplication::processEvents();
    QVERIFY(!child->isVisible());
    heading->setIsOpen(1);
    // No event runs between the call and the check, so setIsOpen has to show and hide the children
    // before it returns.
    QVERIFY(child->isVisible());
    heading->setIsOpen(0);
    QVERIFY(!child->isVisible());

    // An open heading stays open when its first child arrives.
    SideBarEntry* open = styled.bar->addTopLevelLabel(QStringLiteral("open"));
    QTRY_VERIFY(open->isVisible());
    open->setIsOpen(1);
    SideBarEntry* openChild = styled.bar->addChildLabel(open, QStringLiteral("child"));
    QCOMPARE(open->isOpen(), 1);
    QTRY_VERIFY(openChild->isVisible());

    // Without children again, the entry reports nothing to open.
    heading->removeChild(child);
    // Entry and label differ here: the entry reports 2 because it has no children, while its label
    // still carries the 0 set last.
    QCOMPARE(heading->isOpen(), 2);
    QCOMPARE(heading->label()->isOpen(), 0);
    delete child;
}

void TestSideBar::toggling_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("states");
    QTest::newRow("closed") << 0 << QList<int>{1, 0, 1};
    QTest::newRow("open") << 1 << QList<int>{0, 1};
    QTest::newRow("nothing to open") << 2 << QList<int>{0, 1};
}

// Each toggle flips the open field; 2 (nothing to open) becomes closed.
void TestSideBar::toggling()
{
    QFETCH(int, from);
    QFETCH(QList<int>, states);

    SideBar bar(nullptr);
    SideBarEntry* heading = bar.addTopLevelLabel(QStringLiteral("heading"));
    // The child is needed, since an entry without children reports 2 whatever its open field
    // holds, and the flips could not be read from it.
    bar.addChildLabel(heading, QStringLiteral("child"));
    heading->setIsOpen(from);
    for (int state : states) {
        heading->toggleChildrenVisibility();
        // The states list holds the value after each toggle in turn. Starting from 2 the first
        // toggle gives 0 and the second 1; the label has to follow at each step.
        QCOMPARE(heading->isOpen(), state);
        QCOMPARE(heading->label()->isOpen(), state);
    }
}

void TestSideBar::removeChildOfAStranger()
{
    StyledSideBar styled;
    SideBar* bar = styled.bar;
    SideBarEntry* parent = bar->addTopLevelMenu(QStringLiteral("parent"));
    SideBarEntry* leaf = bar->addTopLevelLabel(QStringLiteral("leaf"));
    bar->addChildLabel(parent, QStringLiteral("A"));
    SideBarEntry* stranger = bar->addTopLevelLabel(QStringLiteral("stranger"));
    auto* limiter = bar->findChild<SignalRateLimiter*>();
    QVERIFY(limiter);
    // Made after the rows but before any event loop runs, so the refresh they ask for is still to
    // come and the spy sees it. Waiting for it and clearing the spy makes any later signal the
    // work of removeChild.
    QSignalSpy fired(limiter, QOverload<int>::of(&SignalRateLimiter::firedN));
    QVERIFY(fired.wait(REFRESH_WAIT_MS));
    fired.clear();

    parent->removeChild(stranger);
    leaf->removeChild(stranger);
    QCOMPARE(displayOrder(parent), QStringList{"A"});
    QCOMPARE(bar->indexOfEntry(stranger), 2);
    // 200 ms is ten times the quiet time of 20 ms, so a refresh asked for by either call above
    // would show up within the wait.
    QVERIFY(!fired.wait(200));
}

void TestSideBar::removeEntryKeepsTheEntry()
{
    SideBar bar(nullptr);
    SideBarEntry* kept = bar.addTopLevelLabel(QStringLiteral("kept"));
    // A QPointer turns null when its object is deleted, so checking it after removeEntry tells
    // whether the entry survived.
    QPointer<SideBarEntry> removed = bar.addTopLevelLabel(QStringLiteral("removed"));
    bar.removeEntry(removed);
    QVERIFY(removed);
    QCOMPARE(bar.indexOfEntry(removed), -1);
    // What is left is the kept entry and the trailing stretch. An entry that is not in the layout
    // has the index -1.
    QCOMPARE(bar.layout()->count(), 2);
    QCOMPARE(bar.indexOfEntry(kept), 0);
    // No longer one of the side bar's entries: unselecting passes it by.
    removed->setIsSelected(true);
    bar.unselectAll(false);
    QVERIFY(removed->isSelected());
    delete removed;
}

void TestSideBar::selectionIsExclusive()
{
    SideBar bar(nullptr);
    SideBarEntry* first = bar.addTopLevelMenu(QStringLiteral("first"));
    SideBarEntry* a = bar.addChildLabel(first, QStringLiteral("a"));
    SideBarEntry* deep = bar.addChildLabel(a, QStringLiteral("deep"));
    SideBarEntry* second = bar.addTopLevelMenu(QStringLiteral("second"));
    SideBarEntry* b = bar.addChildLabel(second, QStringLiteral("b"));
    SideBarEntry* leaf = bar.addTopLevelLabel(QStringLiteral("leaf"));
    QCOMPARE(deep->depth(), 2);
    const QList<SideBarEntry*> all{first, a, deep, second, b, leaf};
    // Lists the selected entries in the order of all, and adds a null for each one whose label
    // disagrees with it. One comparison thus covers both marks, as a null never occurs in an
    // expected list.
    auto selectedOnes = [&all]() {
        QList<SideBarEntry*> on;
        for (SideBarEntry* entry : all) {
            if (entry->isSelected())
                on << entry;
            // The label carries the same mark for the style sheet.
            if (entry->label()->isSelected() != entry->isSelected())
                on << nullptr;
        }
        return on;
    };
    QSignalSpy selected(&bar, &SideBar::selected);

    // The three clicks move from an entry two levels deep to a child of another heading and then
    // to a top-level row, so the old mark has to be found anywhere in the tree.
    release(deep, 100);
    QCOMPARE(selectedOnes(), QList<SideBarEntry*>{deep});
    release(b, 100);
    QCOMPARE(selectedOnes(), QList<SideBarEntry*>{b});
    // At x = 5 a heading would toggle, as releaseOnAHeading shows; a plain label has nothing to
    // open, so the click selects it.
    release(leaf, 5);
    QCOMPARE(selectedOnes(), QList<SideBarEntry*>{leaf});
    // A click gives one selected() signal, unlike select(), which gives two.
    QCOMPARE(selected.count(), 3);
    QCOMPARE(selected.last().first().value<SideBarEntry*>(), leaf);

    // Unselecting a heading unselects everything under it.
    for (SideBarEntry* entry : all)
        entry->setIsSelected(true);
    // The unselecting goes down all levels: a and deep lose their marks with first, while the
    // other branch and the leaf keep theirs.
    first->setIsSelected(false);
    QCOMPARE(selectedOnes(), (QList<SideBarEntry*>{second, b, leaf}));
    bar.unselectAll();
    QVERIFY(selectedOnes().isEmpty());

    // A row that is not selectable reports its click and changes nothing.
    release(b, 100);
    leaf->setSelectable(false);
    QSignalSpy clicked(leaf, QOverload<>::of(&SideBarEntry::clicked));
    release(leaf, 100);
    QCOMPARE(selectedOnes(), QList<SideBarEntry*>{b});
    QCOMPARE(clicked.count(), 1);
    // The signal follows the click and not the mark: it names leaf although b stays selected. A
    // listener cannot conclude from it that the entry is selected.
    QCOMPARE(selected.last().first().value<SideBarEntry*>(), leaf);
}

void TestSideBar::selectMarksAndSignalsTwice()
{
    SideBar bar(nullptr);
    SideBarEntry* other = bar.addTopLevelLabel(QStringLiteral("other"));
    SideBarEntry* entry = bar.addTopLevelLabel(QStringLiteral("entry"));
    // Not being selectable stops a mouse click from marking the row, but not a call of select().
    entry->setSelectable(false);
    other->setIsSelected(true);
    QSignalSpy selected(&bar, &SideBar::selected);
    QSignalSpy clicked(entry, QOverload<>::of(&SideBarEntry::clicked));
    QSignalSpy clickedEntry(entry, QOverload<SideBarEntry*>::of(&SideBarEntry::clicked));

    bar.select(entry);
    QVERIFY(entry->isSelected());
    QVERIFY(entry->label()->isSelected());
    QVERIFY(!other->isSelected());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clickedEntry.count(), 1);
    // One call gives selected() twice with the same entry, while each clicked() overload comes
    // once. Listeners have to bear the repetition.
    QCOMPARE(selected.count(), 2);
    for (const QList<QVariant>& emission : selected)
        QCOMPARE(emission.first().value<SideBarEntry*>(), entry);
}

void TestSideBar::releaseOnAHeading_data()
{
    QTest::addColumn<bool>("withChild");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("no children, on the arrow") << false << 5 << true;
    // The arrow's strip includes x = 20: without children a release at 20 toggles and one at 21
    // selects. With children the place does not matter, and the whole row toggles.
    QTest::newRow("no children, at the arrow's edge") << false << 20 << true;
    QTest::newRow("no children, past the arrow") << false << 21 << false;
    QTest::newRow("children, on the arrow") << true << 5 << true;
    QTest::newRow("children, past the arrow") << true << 100 << true;
}

void TestSideBar::releaseOnAHeading()
{
    QFETCH(bool, withChild);
    QFETCH(int, x);
    QFETCH(bool, toggles);

    SideBar bar(nullptr);
    SideBarEntry* heading = bar.addTopLevelMenu(QStringLiteral("heading"));
    if (withChild)
        bar.addChildLabel(heading, QStringLiteral("child"));
    // The bar is never shown, so no layout gives the label a useful size. At 200 by 40 each x of
    // the data rows, up to 100, lies inside it.
    heading->label()->resize(200, 40);
    QSignalSpy clicked(heading, QOverload<>::of(&SideBarEntry::clicked));

    release(heading, x);
    // Read from the label, because the entry itself reports 2 as long as it has no children. The
    // three checks together say that a release either toggles or clicks and selects, but never
    // does both.
    QCOMPARE(heading->label()->isOpen(), toggles ? 1 : 0);
    QCOMPARE(clicked.count(), toggles ? 0 : 1);
    QCOMPARE(heading->isSelected(), !toggles);
}

void TestSideBar::rightClick()
{
    StyledSideBar styled;
    SideBar* bar = styled.bar;
    SideBarEntry* old = bar->addTopLevelLabel(QStringLiteral("old"));
    SideBarEntry* row = bar->addTopLevelLabel(QStringLiteral("row"));
    styled.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&styled.window));
    bar->select(old);
    // Attached after select(), so only the right click is counted. sendEvent returns without
    // running an event loop, so a count above zero cannot come from the delayed refresh.
    StyleChangeCounter changes(old->label());
    QSignalSpy selected(bar, &SideBar::selected);
    QSignalSpy clicked(row, QOverload<>::of(&SideBarEntry::clicked));
    QSignalSpy menus(row, &SideBarEntry::willShowContextMenu);

    const QPoint pos(60, 12);
    QContextMenuEvent plain(QContextMenuEvent::Mouse, pos, row->label()->mapToGlobal(pos));
    QApplication::sendEvent(row->label(), &plain);
    QCOMPARE(menus.count(), 1);
    // Nobody has added an action yet, so the signal is sent but the empty menu is not run.
    QVERIFY(m_pieces.positions.isEmpty());
    QVERIFY(row->isSelected());
    QVERIFY(!old->isSelected());
    // The old highlight went at once.
    QVERIFY(changes.count > 0);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(clicked.count(), 0);

    // A listener's action brings the menu up where the click was.
    connect(row, &SideBarEntry::willShowContextMenu, this,
        [](QMenu* menu) { menu->addAction(QStringLiteral("Rename")); });
    // The global position is set to (1, 1) on purpose, which does not agree with pos. The menu has
    // to come up at pos mapped through the label, so the event's own global position must not be
    // used.
    QContextMenuEvent withAction(QContextMenuEvent::Mouse, pos, QPoint(1, 1));
    QApplication::sendEvent(row->label(), &withAction);
    QCOMPARE(m_pieces.positions, QList<QPoint>{row->label()->mapToGlobal(pos)});
    QCOMPARE(m_pieces.actionCounts, QList<int>{1});
    QCOMPARE(selected.count(), 0);
    QCOMPARE(clicked.count(), 0);

    // A row that is not selectable still offers its menu.
    old->setSelectable(false);
    connect(old, &SideBarEntry::willShowContextMenu, this,
        [](QMenu* menu) { menu->addAction(QStringLiteral("Rename")); });
    QApplication::sendEvent(old->label(), &withAction);
    // One menu for the row and now one for the old entry; the selection stays on the row.
    QCOMPARE(m_pieces.positions.size(), 2);
    QVERIFY(!old->isSelected());
    QVERIFY(row->isSelected());
}

void TestSideBar::burstRefreshesOnce()
{
    StyledSideBar styled;
    SideBar* bar = styled.bar;
    SideBarEntry* heading = bar->addTopLevelMenu(QStringLiteral("heading"));
    bar->addChildLabel(heading, QStringLiteral("child"));
    auto* limiter = bar->findChild<SignalRateLimiter*>();
    QSignalSpy fired(limiter, QOverload<int>::of(&SignalRateLimiter::firedN));
    // Lets the refresh caused by the two new rows pass, and with it the bar taking the window's
    // sheet. What is counted afterwards belongs to the burst alone.
    QVERIFY(fired.wait(REFRESH_WAIT_MS));
    QCOMPARE(bar->styleSheet(), styled.window.styleSheet());
    StyleChangeCounter changes(heading->label());
    fired.clear();

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i)
        heading->toggleChildrenVisibility();
    // Taken right after the last toggle, so that the time the burst itself took can be subtracted
    // from the wait below.
    const qint64 burst = clock.elapsed();
    QCOMPARE(changes.count, 0);
    QVERIFY(fired.wait(REFRESH_WAIT_MS));
    // The quiet time follows the last change (a coarse timer may be 5% early).
    const qint64 quiet = clock.elapsed() - burst;
    QVERIFY2(quiet >= 19, qPrintable(QString::number(quiet)));
    QCOMPARE(fired.count(), 1);
    // The argument of firedN is the number of changes gathered into one signal: 50 toggles, one
    // signal, one restyle.
    QCOMPARE(fired.first().first().toInt(), 50);
    QCOMPARE(changes.count, 1);
    QCOMPARE(bar->styleSheet(), styled.window.styleSheet());
}

void TestSideBar::unselectAllRefreshesAtOnce()
{
    StyledSideBar styled;
    SideBar* bar = styled.bar;
    SideBarEntry* row = bar->addTopLevelLabel(QStringLiteral("row"));
    row->setIsSelected(true);
    StyleChangeCounter changes(row->label());
    // With false only the marks are cleared. With true the restyling is done before the call
    // returns, which is why no event loop is needed before the count is checked.
    bar->unselectAll(false);
    QCOMPARE(changes.count, 0);
    bar->unselectAll(true);
    QVERIFY(changes.count > 0);
    QCOMPARE(bar->styleSheet(), styled.window.styleSheet());
    // With the sheet in place: one re-polish of the row.
    const int before = changes.count;
    // Called without an argument it refreshes as with true. An exact count is possible now because
    // the bar already has the window's sheet.
    bar->unselectAll();
    QCOMPARE(changes.count, before + 1);
}

// No window of the bar carries a sheet: under the application's sheet the
// rows are polished again (and a selected row gets its look) without the bar
// taking a sheet of its own; without any sheet nothing happens.
void TestSideBar::noAncestorSheet()
{
    QWidget plain;
    auto* bar = new SideBar(nullptr);
    bar->setParent(&plain);
    SideBarEntry* row = bar->addTopLevelLabel(QStringLiteral("row"));
    StyleChangeCounter changes(row->label());
    bar->unselectAll(true);
    QCOMPARE(changes.count, 1);
    QVERIFY(bar->styleSheet().isEmpty());

    plain.resize(240, 100);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const QImage unselected = render(row->label());
    bar->select(row);
    // select() leaves the restyling to the delayed refresh, so the row is rendered again and again
    // until it differs from the picture taken before.
    QTRY_VERIFY_WITH_TIMEOUT(render(row->label()) != unselected, REFRESH_WAIT_MS);
    const QImage selected = render(row->label());
    // Sampled near the right edge, away from the text, one pixel below the top, where the
    // highlight has this colour. The last argument is the tolerance allowed for it.
    QVERIFY(near(selected.pixelColor(selected.width() - 5, 1), QColor(0x8a, 0xa6, 0xcd), 8));

    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    SideBar alone(nullptr);
    StyleChangeCounter aloneChanges(alone.addTopLevelLabel(QStringLiteral("row"))->label());
    alone.unselectAll(true);
    // Stored before the sheet is put back, since that could restyle the row and change the count.
    // The comparison comes last because a failing QCOMPARE leaves the function, and the following
    // tests would then run without the application's sheet.
    const int withoutSheet = aloneChanges.count;
    qApp->setStyleSheet(sheet);
    QCOMPARE(withoutSheet, 0);
}

// Collapsed in a splitter, as the window starts, the side bar puts its
// refresh off; opened, it is refreshed before anything is painted and looks
// as one refreshed in sight.
void TestSideBar::collapsedRefreshesWhenOpened()
{
    QWidget window;
    window.setStyleSheet(qApp->styleSheet());
    auto* layout = new QVBoxLayout(&window);
    auto* splitter = new QSplitter(&window);
    splitter->setChildrenCollapsible(true);
    layout->addWidget(splitter);
    auto* area = new AutoScrollArea;
    area->setWidgetResizable(true);
    auto* bar = new SideBar(area);
    area->setWidget(bar);
    splitter->addWidget(new QWidget);
    splitter->addWidget(area);
    window.resize(600, 400);
    // Gives all the room to the first pane and none to the side bar, which is possible because the
    // children are collapsible.
    splitter->setSizes({1, 0});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Rows come once the window is up, as the playlists do.
    auto* limiter = bar->findChild<SignalRateLimiter*>();
    QSignalSpy fired(limiter, QOverload<int>::of(&SignalRateLimiter::firedN));
    SideBarEntry* heading = bar->addTopLevelMenu(QStringLiteral("Playlists"));
    SideBarEntry* chosen = bar->addChildLabel(heading, QStringLiteral("Chosen"));
    heading->setIsOpen(1);
    bar->select(chosen);
    QVERIFY(fired.wait(REFRESH_WAIT_MS));
    // The limiter has fired, yet the bar has no sheet: while it is collapsed the signal does not
    // mean that the restyling was done.
    QVERIFY(bar->styleSheet().isEmpty());

    // Opened as the window opens it, no event run in between.
    splitter->setSizes({300, 300});
    QCOMPARE(bar->styleSheet(), window.styleSheet());
    // The sheet is in place at once, but the label gets its width from later layout events, and a
    // picture taken before that would miss the highlight.
    QTRY_VERIFY_WITH_TIMEOUT(chosen->label()->width() > 100, REFRESH_WAIT_MS);
    const QImage selected = render(chosen->label());
    QVERIFY(near(selected.pixelColor(selected.width() - 5, 1), QColor(0x8a, 0xa6, 0xcd), 8));

    // Collapsed again, a refresh waits again; reopened, the row no longer
    // looks selected.
    splitter->setSizes({600, 0});
    // Clears the mark without a refresh, then asks for one separately, which again goes through
    // the limiter.
    bar->unselectAll(false);
    bar->forceStyleUpdate();
    QVERIFY(fired.wait(REFRESH_WAIT_MS));
    splitter->setSizes({300, 300});
    QTRY_VERIFY_WITH_TIMEOUT(chosen->label()->width() > 100, REFRESH_WAIT_MS);
    const QImage plain = render(chosen->label());
    // The bar has kept the window's sheet since it was first opened, so comparing sheets would
    // prove nothing here. Only the missing highlight shows that the postponed refresh was made up
    // for.
    QVERIFY(!near(plain.pixelColor(plain.width() - 5, 1), QColor(0x8a, 0xa6, 0xcd), 8));
}

void TestSideBar::look()
{
    StyledSideBar styled;
    SideBar* bar = styled.bar;
    SideBarEntry* open = bar->addTopLevelMenu(QStringLiteral("Playlists"));
    SideBarEntry* chosen = bar->addChildLabel(open, QStringLiteral("Chosen"));
    SideBarEntry* plain = bar->addChildLabel(open, QStringLiteral("Plain"));
    SideBarEntry* hover = bar->addChildLabel(open, QStringLiteral("Drop here"));
    SideBarEntry* add = bar->addChildLabel(open, QStringLiteral("Add playlist"));
    open->setIsOpen(1);
    SideBarEntry* closed = bar->addTopLevelMenu(QStringLiteral("Closed"));
    bar->addChildLabel(closed, QStringLiteral("hidden"));
    SideBarEntry* top = bar->addTopLevelLabel(QStringLiteral("Top"));
    auto* limiter = bar->findChild<SignalRateLimiter*>();
    QSignalSpy fired(limiter, QOverload<int>::of(&SignalRateLimiter::firedN));
    QVERIFY(QTest::qWaitForWindowExposed(&styled.window));
    // The refresh may already have fired while the window was being exposed. Looking at what the
    // spy has gathered covers that case, whereas wait() would need a further signal.
    QTRY_VERIFY_WITH_TIMEOUT(!fired.isEmpty(), REFRESH_WAIT_MS);
    QCOMPARE(bar->styleSheet(), styled.window.styleSheet());
    fired.clear();

    // Changes after the sheet is in place show after the next refresh.
    add->setHasAdd();
    hover->label()->setProperty("drophover", true);
    bar->select(chosen);
    QVERIFY(fired.wait(REFRESH_WAIT_MS));

    const QImage selected = render(chosen->label());
    const int w = selected.width();
    const int h = selected.height();
    QVERIFY2(h >= 30, qPrintable(QString::number(h)));
    QVERIFY(near(selected.pixelColor(w - 5, 1), QColor(0x8a, 0xa6, 0xcd), 8));
    // Sampled at the top and at the bottom, because the highlight is a gradient that gets darker
    // downwards.
    QVERIFY(near(selected.pixelColor(w - 5, h - 2), QColor(0x68, 0x86, 0xaf), 8));

    // The darkest ink of a row is its text colour.
    auto darkest = [](QWidget* widget) {
        // The search begins at x = 20, past the strip of the arrow, so that a heading's arrow is
        // not taken for its text.
        const QImage image = render(widget);
        QColor ink = Qt::white;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 20; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < ink.lightness())
                    ink = image.pixelColor(x, y);
        return ink;
    };
    // Children have the darker text, while top-level rows share one lighter grey whether they are
    // labels or closed headings.
    QVERIFY(near(darkest(plain->label()), QColor(0x39, 0x39, 0x39), 8));
    QVERIFY(near(darkest(top->label()), QColor(0x67, 0x67, 0x67), 8));
    QVERIFY(near(darkest(closed->label()), QColor(0x67, 0x67, 0x67), 8));

    // The dashes are drawn anti-aliased: #00a3d7 over the row's ground, at
    // least half covered.
    const QImage dropHover = render(hover->label());
    // Taken at mid height and 5 pixels from the right, inside the dashed frame, so it is the plain
    // ground of the row.
    const QColor ground = dropHover.pixelColor(dropHover.width() - 5, dropHover.height() / 2);
    const QColor dash(0x00, 0xa3, 0xd7);
    const QRect dashes = boundingBox(dropHover, [&](QColor c) {
        // Works out from the red channel how much of a pixel the dash covers, then checks that the
        // other channels fit the same share. If the ground were 200 in each channel, a pixel with
        // red 100 would be half covered and would need green 182 and blue 208, give or take 3.
        const double cover = double(ground.red() - c.red()) / (ground.red() - dash.red());
        const auto mix = [cover](int g, int d) { return int(g + cover * (d - g) + 0.5); };
        return cover >= 0.45 && cover <= 1.0
            && near(c, QColor(mix(ground.red(), dash.red()), mix(ground.green(), dash.green()),
                           mix(ground.blue(), dash.blue())), 3);
    });
    // The box around all the dash pixels equals the whole label, so the frame reaches all four
    // edges.
    QCOMPARE(dashes, dropHover.rect());
    // In the dash colour blue exceeds red by 215, so a limit of 60 would catch even half covered
    // dashes; an invalid box means that the plain row has none.
    QVERIFY(!boundingBox(render(plain->label()), [&](QColor c) { return c.blue() - c.red() > 60; }).isValid());

    QVERIFY(containsIcon(render(open->label()), skin(QStringLiteral(":/icons/down-arrow"))));
    QVERIFY(containsIcon(render(closed->label()), skin(QStringLiteral(":/icons/right-arrow"))));
    // The same icon was found in the closed heading just before, so a miss here means that the
    // label draws no arrow and not that the image failed to load.
    QVERIFY(!containsIcon(render(top->label()), skin(QStringLiteral(":/icons/right-arrow"))));

    const QImage addImage = render(add->label());
    const QImage addIcon = skin(QStringLiteral(":/pushbuttons/add-small-normal"));
    const QPoint iconAt = findIcon(addImage, addIcon);
    // The icon has to start within the last 60 pixels of the row. A miss gives x = -1 and fails
    // the check on any label at least 59 pixels wide.
    QVERIFY2(iconAt.x() > addImage.width() - 60, qPrintable(QString::number(iconAt.x())));
}

void TestSideBar::deezerIcons_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("icon");
    // The text of the entry is the same in each row and only the object name differs, so the name
    // alone selects the icon.
    QTest::newRow("picks") << "recommendedEntry" << ":/deezer/icon-deezer-picks";
    QTest::newRow("login") << "Login" << ":/deezer/icon-blank";
    QTest::newRow("charts") << "chartsEntry" << ":/deezer/icon-chart";
    QTest::newRow("radio") << "Radio" << ":/deezer/icon-radio";
    QTest::newRow("my music") << "MyMusic" << ":/deezer/icon-my-music";
}

void TestSideBar::deezerIcons()
{
    QFETCH(QString, objectName);
    QFETCH(QString, icon);

    StyledSideBar styled;
    SideBarEntry* entry = styled.bar->addTopLevelLabel(QStringLiteral("Deezer"));
    entry->setObjectName(objectName);
    // The object name is set after the entry was added, so the style has to be evaluated again
    // before the icon can follow it. This does it at once, without waiting for the limiter.
    styled.bar->unselectAll(true);
    const QImage expected = skin(icon);
    QVERIFY(!expected.isNull());
    // Asked for in the size of the image itself and brought to the same format, so the pixels can
    // be compared exactly.
    QCOMPARE(entry->label()->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32),
        expected);
}

void TestSideBar::deletedEntriesLeaveTheLists()
{
    // Made on the heap, as deleting the bar is the last step of the test.
    auto* bar = new SideBar(nullptr);
    SideBarEntry* heading = bar->addTopLevelMenu(QStringLiteral("heading"));
    SideBarEntry* child = bar->addChildLabel(heading, QStringLiteral("child"));
    SideBarEntry* grandChild = bar->addChildLabel(child, QStringLiteral("grand child"));
    SideBarEntry* kept = bar->addChildLabel(heading, QStringLiteral("kept"));
    SideBarEntry* top = bar->addTopLevelLabel(QStringLiteral("top"));
    grandChild->setIsSelected(true);

    // The selected grand child sits below the deleted entry. Each deletion is followed by a call
    // that goes through the bar's entries, so a pointer left behind in a list would be used there.
    delete child;
    QCOMPARE(heading->childEntries(), QList<SideBarEntry*>{kept});
    bar->unselectAll();
    delete top;
    bar->select(kept);
    bar->unselectAll();
    QVERIFY(!kept->isSelected());

    // A removed child deleted later, then a heading with its children, then
    // the side bar with the rest.
    SideBarEntry* removed = bar->addChildLabel(heading, QStringLiteral("removed"));
    // Taken out of the heading first and deleted afterwards, so the deletion meets an entry whose
    // parent no longer lists it.
    heading->removeChild(removed);
    delete removed;
    SideBarEntry* other = bar->addTopLevelMenu(QStringLiteral("other"));
    bar->addChildLabel(other, QStringLiteral("a"));
    bar->addChildLabel(other, QStringLiteral("b"));
    delete other;
    bar->unselectAll();
    delete bar;
}

// The line-input heading is an entry like the others, with its own text
// and signals, and without a scroll area.
void TestSideBar::inputSourcesHeading()
{
    StyledSideBar s;
    auto* heading = new SideBarInputSourcesMenu(s.bar);
    s.bar->addMenu(heading);
    QCOMPARE(heading->text(), QStringLiteral("InputSources"));
    QCOMPARE(heading->scrollArea(), nullptr);
    QCOMPARE(heading->isOpen(), 2);
    QSignalSpy show(heading, &SideBarInputSourcesMenu::showInputSource);
    QSignalSpy launch(heading, &SideBarInputSourcesMenu::launchInputSource);
    // A spy is valid only if it could connect to its signal. That is all that is checked of these
    // two, as nothing here sends them.
    QVERIFY(show.isValid() && launch.isValid());
    QSignalSpy selected(s.bar, &SideBar::selected);
    // Called directly, without a mouse event, it marks the heading and gives one selected()
    // signal, as a click on a row does.
    heading->onClicked();
    QCOMPARE(selected.count(), 1);
    QVERIFY(heading->isSelected());
}

// The moc output is included after this because the Q_OBJECT class is declared in a source file
// and not in a header.
ORVANE_GUI_TEST_MAIN(TestSideBar)
#include "tst_sidebar.moc"
