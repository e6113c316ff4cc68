/*
 * Checks that a scope-bound blocker silences its object and on leaving restores the blocking state
 * it found.
 */
#include "SignalBlocker.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

class TestSignalBlocker : public QObject
{
    Q_OBJECT
private slots:
    void blocksForItsScopeOnly()
    {
        QSlider slider;
        QSignalSpy spy(&slider, &QSlider::valueChanged);
        {
            SignalBlocker blocker(&slider);
            slider.setValue(10);
        }
        QCOMPARE(spy.count(), 0);
        // The value must differ from 10, as a slider emits valueChanged only on a change.
        slider.setValue(20);
        QCOMPARE(spy.count(), 1);
    }

    void leavesAlreadyBlockedSignalsBlocked()
    {
        QObject object;
        object.blockSignals(true);
        {
            SignalBlocker blocker(&object);
        }
        QVERIFY(object.signalsBlocked());
    }

    void nestedBlockersRestoreOnce()
    {
        QObject object;
        {
            SignalBlocker outer(&object);
            {
                SignalBlocker inner(&object);
            }
            // The inner blocker found signals already blocked, so only the end of the outer one
            // may free them.
            QVERIFY(object.signalsBlocked());
        }
        QVERIFY(!object.signalsBlocked());
    }

    void survivesItsObjectAndNull()
    {
        auto* object = new QObject;
        {
            SignalBlocker blocker(object);
            // The blocker outlives its object here; its destructor must cope without touching
            // freed memory.
            delete object;
        }
        SignalBlocker none(nullptr);
    }
};

ORVANE_GUI_TEST_MAIN(TestSignalBlocker)
#include "tst_signalblocker.moc"
