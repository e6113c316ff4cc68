/*
 * Checks a gain editor built from a slider and a label: a gain in decibels is clamped to the
 * range, cut to a whole step and shown with one decimal. The tests set values through GainEdit and
 * read the outcome from its child widgets, which they find by object name. Each test function
 * makes its own editor, so they share only the style sheet applied at the start.
 */
#include "TestMain.h"

#include "GainEdit.h"
#include "WidgetProbes.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QSlider>

#include <cmath>
#include <limits>

namespace {

// Returns null if no slider has that name. construction() checks for this; the other tests count
// on it.
QSlider* sliderOf(const GainEdit& edit)
{
    return edit.findChild<QSlider*>(QStringLiteral("gainSlider"));
}

// The label has to exist, as the pointer is used unchecked.
QString labelOf(const GainEdit& edit)
{
    return edit.findChild<QLabel*>(QStringLiteral("gainLabel"))->text();
}

// NaN is unequal to everything and fails every ordering test, so a check such as x < 0 does not
// catch it.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

}

class TestGainEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void steps_data();
    void steps();
    void valueChangedOnlyWhenMoved();
    void refusedSettings_data();
    void refusedSettings();
};

// Under the client's own style sheet, as the widgets run.
void TestGainEdit::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestGainEdit::construction()
{
    GainEdit edit;
    QSlider* slider = sliderOf(edit);
    QVERIFY(slider);
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 0);
    // 0 to 99 is the default range of QSlider: no range of its own is set until a step or maximum
    // is given.
    QCOMPARE(slider->maximum(), 99);
    // The label stays empty until a value is set, although value() already says 0.
    QCOMPARE(labelOf(edit), QString());
    QCOMPARE(edit.value(), 0.0);
    QVERIFY(edit.testAttribute(Qt::WA_StyleSheet));
    QCOMPARE(edit.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(edit.layout()->contentsMargins(), QMargins());
}

void TestGainEdit::steps_data()
{
    QTest::addColumn<double>("maxDb");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("gain");
    // The maximum and the position count slider steps; the label and the value are in decibels.
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("value");

    // The room setup's editor: 33 positions, truncated to a whole step.
    QTest::newRow("16 dB in halves") << 16.0 << 0.5 << 7.9 << 32 << 15 << "7.5 db" << 7.5;
    // 16 / 0.3 is 53.3, so the maximum is 53. 1 / 0.3 is 3.3, cut to position 3, which reads 0.9.
    QTest::newRow("maximum rounded down") << 16.0 << 0.3 << 1.0 << 53 << 3 << "0.9 db" << 0.9;
    // 1.25 / 0.5 is 2.5 for both, but the maximum is rounded to 3 while the gain is cut to 2.
    QTest::newRow("maximum rounded half up") << 1.25 << 0.5 << 1.25 << 3 << 2 << "1.0 db" << 1.0;
    QTest::newRow("above the largest gain") << 16.0 << 0.5 << 20.0 << 32 << 32 << "16.0 db" << 16.0;
    QTest::newRow("below zero") << 16.0 << 0.5 << -3.0 << 32 << 0 << "0.0 db" << 0.0;
    QTest::newRow("exactly the largest") << 16.0 << 0.5 << 16.0 << 32 << 32 << "16.0 db" << 16.0;
    // Players report what they like: clamped before it meets an int.
    QTest::newRow("huge gain") << 16.0 << 0.5 << 1e300 << 32 << 32 << "16.0 db" << 16.0;
    // Infinity is clamped like any large gain, whereas NaN is refused.
    QTest::newRow("infinite gain") << 16.0 << 0.5 << infinity << 32 << 32 << "16.0 db" << 16.0;
    QTest::newRow("minus infinity") << 16.0 << 0.5 << -infinity << 32 << 0 << "0.0 db" << 0.0;
}

void TestGainEdit::steps()
{
    QFETCH(double, maxDb);
    QFETCH(double, step);
    QFETCH(double, gain);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(double, value);

    GainEdit edit;
    // The step comes first here and the maximum first in the tests below; either order has to give
    // the same range.
    edit.setDbStep(step);
    edit.setMaxDb(maxDb);
    QCOMPARE(sliderOf(edit)->maximum(), maximum);
    edit.setValue(gain);
    QCOMPARE(sliderOf(edit)->value(), position);
    QCOMPARE(labelOf(edit), label);
    // A tolerance is needed since 3 * 0.3 is not exactly 0.9 in binary.
    QVERIFY(qAbs(edit.value() - value) < 1e-9);
}

void TestGainEdit::valueChangedOnlyWhenMoved()
{
    GainEdit edit;
    edit.setMaxDb(16);
    edit.setDbStep(0.5);
    QSignalSpy changed(&edit, &GainEdit::valueChanged);

    edit.setValue(7.9);
    QCOMPARE(changed.count(), 1);
    // 7.6 / 0.5 is 15.2 and 7.9 / 0.5 is 15.8; both are cut to 15, so nothing moves and no signal
    // comes.
    edit.setValue(7.6); // the same position
    QCOMPARE(changed.count(), 1);
    QCOMPARE(labelOf(edit), QStringLiteral("7.5 db"));

    // The slider moved by the user reports and relabels too.
    sliderOf(edit)->setValue(17);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(labelOf(edit), QStringLiteral("8.5 db"));
}

void TestGainEdit::refusedSettings_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<double>("argument");
    QTest::addColumn<QString>("warning");

    QTest::newRow("step 0") << "step" << 0.0 << "GainEdit::setDbStep: 0 refused";
    QTest::newRow("step -1") << "step" << -1.0 << "GainEdit::setDbStep: -1 refused";
    QTest::newRow("step NaN") << "step" << notANumber << "GainEdit::setDbStep: nan refused";
    QTest::newRow("step infinite") << "step" << infinity << "GainEdit::setDbStep: inf refused";
    // Positive and finite, yet 16 / 1e-300 positions would not fit an int.
    QTest::newRow("step too fine") << "step" << 1e-300 << "GainEdit::setDbStep: 1e-300 refused";
    QTest::newRow("max -1") << "max" << -1.0 << "GainEdit::setMaxDb: -1 refused";
    QTest::newRow("max NaN") << "max" << notANumber << "GainEdit::setMaxDb: nan refused";
    QTest::newRow("max infinite") << "max" << infinity << "GainEdit::setMaxDb: inf refused";
    // The same limit from the other side: 1e300 / 0.5 positions are far too many for a slider.
    QTest::newRow("max huge") << "max" << 1e300 << "GainEdit::setMaxDb: 1e+300 refused";
    QTest::newRow("gain NaN") << "value" << notANumber << "GainEdit::setValue: not a number";
}

// A refused setting warns and keeps everything as it was.
void TestGainEdit::refusedSettings()
{
    QFETCH(QString, setter);
    QFETCH(double, argument);
    QFETCH(QString, warning);

    GainEdit edit;
    edit.setMaxDb(16);
    edit.setDbStep(0.5);
    edit.setValue(8.5);
    // Created after the first value is set, so it counts only what the refused call emits.
    QSignalSpy changed(&edit, &GainEdit::valueChanged);

    // Set before the call, and the test fails if no such warning comes. The text is escaped
    // because it holds dots and a plus, and only its start is anchored, so more may follow.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    if (setter == QLatin1String("step"))
        edit.setDbStep(argument);
    else if (setter == QLatin1String("max"))
        edit.setMaxDb(argument);
    else
        edit.setValue(argument);

    // 16 / 0.5 gives 32 positions and 8.5 / 0.5 gives 17, as before the refused call.
    QCOMPARE(sliderOf(edit)->maximum(), 32);
    QCOMPARE(sliderOf(edit)->value(), 17);
    QCOMPARE(edit.value(), 8.5);
    QCOMPARE(labelOf(edit), QStringLiteral("8.5 db"));
    QCOMPARE(changed.count(), 0);
    // The kept step and maximum still govern the next setting.
    edit.setValue(100);
    QCOMPARE(edit.value(), 16.0);
}

ORVANE_GUI_TEST_MAIN(TestGainEdit)
#include "tst_gainedit.moc"
