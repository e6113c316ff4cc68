/*
 * Checks a search field that keeps its idle hint as ordinary text, flagged by showsHint, and
 * signals when keyboard focus comes and goes. Each case builds its own field under the style sheet
 * loaded beforehand.
 */
#include "TestMain.h"

#include "SearchBarLineEdit.h"
#include "WidgetProbes.h"

#include <QSignalSpy>
#include <QVBoxLayout>

class TestSearchBarLineEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idleTextAndReset();
    void focusReported();
};

// Under the client's own style sheet, as the widgets run.
void TestSearchBarLineEdit::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestSearchBarLineEdit::idleTextAndReset()
{
    SearchBarLineEdit edit;
    QVERIFY(edit.showsHint);
    QCOMPARE(edit.text(), QStringLiteral("Search"));
    QVERIFY(edit.placeholderText().isEmpty());

    // The main window clears the idle text when the user starts typing.
    edit.showsHint = false;
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("abba"));
    QCOMPARE(edit.text(), QStringLiteral("abba"));
    QCOMPARE(edit.cursorPosition(), 4);

    // Starting from typed text with the cursor at 4 makes the return to the hint and to 0 a real
    // change.
    edit.reset();
    QVERIFY(edit.showsHint);
    QCOMPARE(edit.text(), QStringLiteral("Search"));
    QCOMPARE(edit.cursorPosition(), 0);
}

void TestSearchBarLineEdit::focusReported()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Created without a parent: addWidget() hands both fields to window, which deletes them.
    auto* edit = new SearchBarLineEdit;
    auto* other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    other->setFocus();
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(other->hasFocus());

    // Attached once focus has settled on the other field, so counting starts at 0; the spy
    // accumulates, hence 1 after the gain and 2 after the loss.
    QSignalSpy focus(edit, &SearchBarLineEdit::searchHasFocus);
    edit->setFocus();
    QTRY_COMPARE(focus.count(), 1);
    QCOMPARE(focus.at(0).at(0).toBool(), true);
    QVERIFY(edit->hasFocus());

    other->setFocus();
    QTRY_COMPARE(focus.count(), 2);
    QCOMPARE(focus.at(1).at(0).toBool(), false);
}

ORVANE_GUI_TEST_MAIN(TestSearchBarLineEdit)
#include "tst_searchbarlineedit.moc"
