#include "TestMain.h"

#include "ElidedTextLabel.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "Ticker.h"
#include "TickerPrivate.h"
#include "WidgetProbes.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using namespace WidgetProbes;

namespace {

const Settings::Key SHOW_TICKER = Settings::SECTION_DESKTOP + Settings::SHOW_TICKER;

ClientMessagePtr message(const QString& subject)
{
    return ClientMessage::createInfoNotice(subject, QStringLiteral("body"));
}

// A click on the label, wherever it is (the next label waits right of the
// strip, out of the pointer's reach).
void click(QWidget* label)
{
    const QPoint centre = label->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &release);
}

// A shown ticker of 400 x 30 that turns quickly: subjects stay 50 ms and
// slide for 80 ms.
struct QuickTicker
{
    QuickTicker()
    {
        ticker.setTransition(80);
        ticker.resize(400, 30);
        ticker.show();
        QCoreApplication::processEvents();
        ticker.setDwell(50);
    }
    Ticker::TickerPrivate* d() const { return ticker.state(); }
    bool sliding() const { return d()->outgoing.state() == QAbstractAnimation::Running; }

    Ticker ticker;
};

}

class TestTicker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void defaults();
    void singleMessageStays();
    void secondMessageStartsTheRotation();
    void removalDuringASlide();
    void settingHidesSubjectsNotTheStrip();
    void clicksReportTheirMessage();
    void resizePlacesLabelsAndSlide();

private:
    QTemporaryDir m_dir;
};

void TestTicker::initTestCase()
{
    Settings::initWithIni(m_dir.filePath("settings.ini"));
    QVERIFY(!useClientStyleSheet().isEmpty());
}

void TestTicker::init()
{
    Settings::setValue(SHOW_TICKER, true);
}

void TestTicker::defaults()
{
    Settings::setValue(SHOW_TICKER, false);
    Ticker ticker;
    QCOMPARE(ticker.dwell(), 2000);
    QCOMPARE(ticker.transition(), 3000);
    QCOMPARE(ticker.property("showMessages").toBool(), false);
    QCOMPARE(ticker.state()->incoming.duration(), 3000);
    QCOMPARE(ticker.state()->outgoing.easingCurve().type(), QEasingCurve::InOutQuad);
    QCOMPARE(ticker.state()->outgoing.propertyName(), QByteArray("pos"));
    QVERIFY(ticker.state()->dwellTimer.isSingleShot());
    QVERIFY(!ticker.state()->dwellTimer.isActive());
}

// One message shows at the left edge and stays there after the dwell.
void TestTicker::singleMessageStays()
{
    QuickTicker quick;
    quick.ticker.addMessage(message(QStringLiteral("Firmware update available")));
    QCOMPARE(quick.d()->current->text(), QStringLiteral("Firmware update available"));
    QCOMPARE(quick.d()->next->text(), QString());
    QVERIFY(quick.d()->dwellTimer.isActive());
    QTRY_VERIFY(!quick.d()->dwellTimer.isActive());
    QVERIFY(!quick.sliding());
    QCOMPARE(quick.d()->current->pos(), QPoint(0, 0));
    QCOMPARE(quick.d()->current->text(), QStringLiteral("Firmware update available"));
}

// What the strip looked like when a slide began or ended (after the
// ticker's own handling): the slides come and go faster than a test polls.
struct Snapshot
{
    ElidedTextLabel* current;
    ElidedTextLabel* next;
    QPoint currentPos;
    QPoint nextPos;
    QString currentText;
    QString nextText;
    QStringList subjects;
    bool dwelling;
};

struct Turns
{
    explicit Turns(Ticker::TickerPrivate* d)
    {
        QObject::connect(&d->outgoing, &QAbstractAnimation::stateChanged, d,
                         [this, d](QAbstractAnimation::State state) {
                             if (state == QAbstractAnimation::Running) {
                                 starts << take(d);
                                 if (onStart)
                                     onStart();
                             }
                         });
        QObject::connect(&d->outgoing, &QAbstractAnimation::finished, d, [this, d] { ends << take(d); });
        // The incoming label arrives a moment after the outgoing one has
        // left, on the same tick of the animation clock.
        QObject::connect(&d->incoming, &QAbstractAnimation::finished, d, [this, d] { settled << take(d); });
    }
    static Snapshot take(Ticker::TickerPrivate* d)
    {
        QStringList subjects;
        for (const ClientMessagePtr& message : qAsConst(d->messages))
            subjects << message->subject();
        return Snapshot{d->current, d->next, d->current->pos(), d->next->pos(), d->current->text(),
                        d->next->text(), subjects, d->dwellTimer.isActive()};
    }

    QList<Snapshot> starts;
    QList<Snapshot> ends;
    QList<Snapshot> settled;
    std::function<void()> onStart;
};

// A second message: after the dwell the first slides out and the second
// in; then the list has turned and the next dwell begins, again and again.
void TestTicker::secondMessageStartsTheRotation()
{
    QuickTicker quick;
    Turns turns(quick.d());
    ElidedTextLabel* first = quick.d()->current;
    ElidedTextLabel* second = quick.d()->next;
    quick.ticker.addMessage(message(QStringLiteral("First")));
    quick.ticker.addMessage(message(QStringLiteral("Second")));
    QCOMPARE(second->text(), QStringLiteral("Second"));
    QTRY_VERIFY(turns.settled.size() >= 2);

    const Snapshot& start = turns.starts.at(0);
    QCOMPARE(start.current, first);
    QCOMPARE(start.currentText, QStringLiteral("First"));
    QCOMPARE(start.nextText, QStringLiteral("Second"));
    QVERIFY(!start.dwelling);

    // The label that slid in is the current one; the list has turned.
    const Snapshot& end = turns.ends.at(0);
    QCOMPARE(end.current, second);
    QCOMPARE(end.next, first);
    QCOMPARE(turns.settled.at(0).current, second);
    QCOMPARE(turns.settled.at(0).currentPos, QPoint(0, 0));
    QCOMPARE(turns.settled.at(0).nextPos, QPoint(-400, 0));
    QCOMPARE(end.currentText, QStringLiteral("Second"));
    QCOMPARE(end.nextText, QStringLiteral("First"));
    QCOMPARE(end.subjects, (QStringList{"Second", "First"}));
    QVERIFY(end.dwelling);

    // The next turn brings the first back.
    QCOMPARE(turns.starts.at(1).current, second);
    QCOMPARE(turns.ends.at(1).current, first);
    QCOMPARE(turns.ends.at(1).currentText, QStringLiteral("First"));
    QCOMPARE(turns.settled.at(1).currentPos, QPoint(0, 0));
}

// Removing the message sliding in lets the slide finish; the label that
// slid in keeps the nothing it was given, and the rotation stops.
void TestTicker::removalDuringASlide()
{
    QuickTicker quick;
    Turns turns(quick.d());
    const ClientMessagePtr first = message(QStringLiteral("First"));
    const ClientMessagePtr second = message(QStringLiteral("Second"));
    QString textsAtRemoval;
    turns.onStart = [&] {
        quick.ticker.removeMessage(second);
        textsAtRemoval = quick.d()->current->text() + QLatin1Char('|') + quick.d()->next->text();
    };
    quick.ticker.addMessage(first);
    quick.ticker.addMessage(second);
    QTRY_COMPARE(turns.settled.size(), 1);
    QCOMPARE(textsAtRemoval, QStringLiteral("First|"));

    const Snapshot& end = turns.ends.first();
    QCOMPARE(end.current, turns.starts.first().next);
    QCOMPARE(turns.settled.first().currentPos, QPoint(0, 0));
    QCOMPARE(end.currentText, QString());
    QCOMPARE(end.subjects, QStringList{"First"});
    QVERIFY(!end.dwelling);
    QCOMPARE(quick.d()->messages, QList<ClientMessagePtr>{first});
    QCOMPARE(turns.starts.size(), 1);
}

// The setting off hides the subjects; the strip keeps its top border and
// its gradient.
void TestTicker::settingHidesSubjectsNotTheStrip()
{
    QuickTicker quick;
    quick.ticker.addMessage(message(QStringLiteral("Kitchen went offline")));
    auto hasInk = [&quick] {
        const QImage image = render(&quick.ticker);
        return boundingBox(image, isInk).isValid();
    };
    QVERIFY(quick.ticker.showMessages());
    QVERIFY(hasInk());

    Settings::setValue(SHOW_TICKER, false);
    QVERIFY(!quick.ticker.showMessages());
    QVERIFY(!quick.d()->current->isVisible());
    QVERIFY(!quick.d()->next->isVisible());
    QVERIFY(quick.ticker.isVisible());
    const QImage image = render(&quick.ticker);
    QVERIFY(!hasInk());
    QVERIFY2(near(image.pixelColor(200, 0), QColor("#bab9ba"), 2), qPrintable(image.pixelColor(200, 0).name()));
    QVERIFY2(near(image.pixelColor(200, 1), QColor("#f9f7f5"), 2), qPrintable(image.pixelColor(200, 1).name()));
    QVERIFY2(near(image.pixelColor(200, 29), QColor("#eeeeef"), 2), qPrintable(image.pixelColor(200, 29).name()));

    Settings::setValue(SHOW_TICKER, true);
    QVERIFY(quick.d()->current->isVisible());
    QVERIFY(hasInk());
}

// A click on the current label reports the first message, on the next
// label the second (none with a single message); from anywhere else, a log
// line.
void TestTicker::clicksReportTheirMessage()
{
    QuickTicker quick;
    QSignalSpy clicked(&quick.ticker, &Ticker::messageClicked);
    click(quick.d()->current);
    QCOMPARE(clicked.count(), 0);

    const ClientMessagePtr first = message(QStringLiteral("First"));
    quick.ticker.addMessage(first);
    click(quick.d()->next);
    QCOMPARE(clicked.count(), 0);
    click(quick.d()->current);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.last().first().value<ClientMessagePtr>(), first);

    const ClientMessagePtr second = message(QStringLiteral("Second"));
    quick.ticker.addMessage(second);
    click(quick.d()->next);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().first().value<ClientMessagePtr>(), second);

    QTest::ignoreMessage(QtDebugMsg, "TickerPrivate::onMessageClicked: failed to find message for label: QObject(0x0)");
    QMetaObject::invokeMethod(quick.d(), "onMessageClicked");
    QCOMPARE(clicked.count(), 2);
}

// A resize gives both labels the new size, puts the current one at the left
// edge and the next one just right of the strip, and sets the slide's
// distances to the new width.
void TestTicker::resizePlacesLabelsAndSlide()
{
    QuickTicker quick;
    quick.ticker.resize(300, 24);
    QCoreApplication::processEvents();
    for (ElidedTextLabel* label : {quick.d()->current, quick.d()->next}) {
        QCOMPARE(label->size(), QSize(300, 24));
        QCOMPARE(label->minimumSize(), QSize(300, 24));
        QCOMPARE(label->maximumSize(), QSize(300, 24));
        QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    QCOMPARE(quick.d()->current->pos(), QPoint(0, 0));
    QCOMPARE(quick.d()->next->pos(), QPoint(300, 0));
    QCOMPARE(quick.d()->outgoing.startValue().toPoint(), QPoint(0, 0));
    QCOMPARE(quick.d()->outgoing.endValue().toPoint(), QPoint(-300, 0));
    QCOMPARE(quick.d()->incoming.startValue().toPoint(), QPoint(300, 0));
    QCOMPARE(quick.d()->incoming.endValue().toPoint(), QPoint(0, 0));
}

ORVANE_GUI_TEST_MAIN(TestTicker)
#include "tst_ticker.moc"
