#include "TestMain.h"

#include "LogFilterProxyModel.h"
#include "LogFinder.h"
#include "LogModel.h"
#include "LogView.h"
#include "Ui_TracerWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

// The search of the tracer's window, on its own form: the next or previous
// row holding the text, as the filters leave the table, going round; the
// field turns red while nothing matches.
class TestLogFinder : public QObject
{
    Q_OBJECT

    QWidget* m_window = nullptr;
    Ui_TracerWindow m_ui;
    LogModel* m_model = nullptr;
    LogFilterProxyModel* m_proxy = nullptr;
    LogFinder* m_finder = nullptr;

    static LogModel::Entry entry(const QString& host, const QString& app, const QString& message)
    {
        LogModel::Entry made;
        made.host = host;
        made.address = QHostAddress(QStringLiteral("10.0.1.12"));
        made.timestamp = QStringLiteral("2026-12-14T09:12:44.250Z");
        made.app = app;
        made.severity = 6;
        made.message = message;
        return made;
    }

    // The selected rows of the table.
    QList<int> selected() const
    {
        QList<int> rows;
        for (const QModelIndex& index : m_ui.logView->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }

    int current() const { return m_ui.logView->currentIndex().row(); }

    // The field's colour as it is drawn.
    QColor fieldColour() const
    {
        const QImage image = m_ui.searchInput->grab().toImage();
        return image.pixelColor(image.width() - 8, image.height() / 2);
    }

private slots:
    void init()
    {
        m_window = new QWidget;
        m_ui.setupUi(m_window);
        m_model = new LogModel;
        m_proxy = new LogFilterProxyModel;
        m_proxy->setSourceModel(m_model);
        m_ui.logView->setModel(m_proxy);
        m_ui.logView->setSelectionBehavior(QAbstractItemView::SelectRows);
        // As in the window: the message column as wide as its contents.
        m_ui.logView->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
        m_finder = new LogFinder(m_ui.logView, m_ui.searchInput, m_window);
        // Rows 0 .. 7; "needle" in rows 1 (message), 4 (application) and
        // 6 (host, in another case).
        m_model->appendEntries({ entry("study", "Source", "first"),
                                 entry("study", "Source", "a needle here"),
                                 entry("study", "Source", "third"),
                                 entry("kitchen", "Orvane", "fourth"),
                                 entry("study", "needles", "fifth"),
                                 entry("study", "Source", "sixth"),
                                 entry("NEEDLE-box", "Source", "seventh"),
                                 entry("study", "Source", "eighth") });
        m_window->resize(900, 420);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window;
        delete m_proxy;
        delete m_model;
    }

    void findRowGoesRound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("found");
        QTest::newRow("next, no current row") << "needle" << -1 << true << 1;
        QTest::newRow("next after a match") << "needle" << 1 << true << 4;
        QTest::newRow("next in between") << "needle" << 5 << true << 6;
        QTest::newRow("next past the end") << "needle" << 6 << true << 1;
        QTest::newRow("previous, no current row") << "needle" << -1 << false << 6;
        QTest::newRow("previous before a match") << "needle" << 6 << false << 4;
        QTest::newRow("previous past the start") << "needle" << 1 << false << 6;
        QTest::newRow("the only match is the current row") << "kitchen" << 3 << true << 3;
        QTest::newRow("the only match, backwards") << "kitchen" << 3 << false << 3;
        QTest::newRow("time column") << "09:12:44" << 7 << true << 0;
        QTest::newRow("case does not matter") << "SEVENTH" << 0 << false << 6;
        QTest::newRow("no match") << "nowhere" << 2 << true << -1;
        QTest::newRow("empty text") << "" << 2 << true << -1;
    }

    void findRowGoesRound()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(int, found);
        QCOMPARE(LogFinder::findRow(m_proxy, text, from, forward), found);
    }

    // Next and previous select each matching row in turn, going round.
    void nextAndPreviousSelect()
    {
        m_ui.searchInput->setText(QStringLiteral("needle"));
        for (int expected : { 1, 4, 6, 1 }) {
            QVERIFY(m_finder->findNext());
            QCOMPARE(current(), expected);
            QCOMPARE(selected(), QList<int>{ expected });
        }
        for (int expected : { 6, 4, 1, 6 }) {
            QVERIFY(m_finder->findPrevious());
            QCOMPARE(current(), expected);
            QCOMPARE(selected(), QList<int>{ expected });
        }
        QVERIFY(!m_finder->showsNoMatch());
    }

    // A row the filters hide is not found; the search follows the table.
    void hiddenRowsAreSkipped()
    {
        m_proxy->setFilteredProcesses({ QStringLiteral("needles") });
        m_ui.searchInput->setText(QStringLiteral("needle"));
        QVERIFY(m_finder->findNext());
        QVERIFY(m_finder->findNext());
        QCOMPARE(m_proxy->index(current(), 1).data().toString(), QString("10.0.1.12/NEEDLE-box"));
        QVERIFY(m_finder->findNext());
        QCOMPARE(m_proxy->index(current(), 3).data().toString(), QString("a needle here"));
    }

    // Nothing found: the selection stays, and the field turns red until
    // its text changes or a search finds a row.
    void noMatchShows()
    {
        const QColor normal = fieldColour();
        QVERIFY(normal != LogFinder::noMatchColour());
        m_ui.searchInput->setText(QStringLiteral("fifth"));
        QVERIFY(m_finder->findNext());
        QCOMPARE(current(), 4);

        m_ui.searchInput->setText(QStringLiteral("nowhere"));
        QVERIFY(!m_finder->findNext());
        QVERIFY(m_finder->showsNoMatch());
        QCOMPARE(fieldColour(), LogFinder::noMatchColour());
        QCOMPARE(current(), 4);
        QCOMPARE(selected(), QList<int>{ 4 });
        QVERIFY(!m_finder->findPrevious());
        QCOMPARE(fieldColour(), LogFinder::noMatchColour());

        // Typing takes the sign away.
        m_ui.searchInput->setFocus();
        QTest::keyClick(m_ui.searchInput, Qt::Key_Backspace);
        QVERIFY(!m_finder->showsNoMatch());
        QCOMPARE(fieldColour(), normal);

        // So does a search that finds a row.
        m_ui.searchInput->setText(QStringLiteral("nowhere"));
        QVERIFY(!m_finder->findNext());
        QCOMPARE(fieldColour(), LogFinder::noMatchColour());
        m_model->appendEntry(entry("study", "Source", "now somewhere: nowhere"));
        QVERIFY(m_finder->findNext());
        QCOMPARE(current(), 8);
        QCOMPARE(fieldColour(), normal);

        // An empty field searches for nothing and shows no sign.
        m_ui.searchInput->clear();
        QVERIFY(!m_finder->findNext());
        QVERIFY(!m_finder->showsNoMatch());
    }

    // Under a style sheet of the application the sign shows all the same.
    void noMatchShowsUnderAStyleSheet()
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("field.png"));
        QVERIFY(picture.save(path));
        qApp->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 6px; background-image: url(%1); }").arg(path));
        m_ui.searchInput->setText(QStringLiteral("nowhere"));
        QVERIFY(!m_finder->findNext());
        const QColor shown = fieldColour();
        m_ui.searchInput->clear();
        const QColor cleared = fieldColour();
        qApp->setStyleSheet(QString());
        QCOMPARE(shown, LogFinder::noMatchColour());
        QCOMPARE(cleared, QColor(Qt::white));
    }

    // The row found far down a long table is scrolled into view.
    void foundRowIsShown()
    {
        QList<LogModel::Entry> many;
        for (int i = 0; i < 500; ++i)
            many << entry("study", "Source", QStringLiteral("filler %1").arg(i));
        m_model->appendEntries(many);
        m_model->appendEntry(entry("study", "Source", "the last one"));
        m_ui.logView->scrollToTop();
        m_ui.searchInput->setText(QStringLiteral("the last"));
        QVERIFY(m_finder->findPrevious());
        QCOMPARE(current(), m_proxy->rowCount() - 1);
        const QRect shown = m_ui.logView->visualRect(m_ui.logView->currentIndex());
        QVERIFY(m_ui.logView->viewport()->rect().intersects(shown));
        // Found in the message: the view still shows the time column.
        QVERIFY(m_ui.logView->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(m_ui.logView->horizontalScrollBar()->value(), 0);

        // And on past the end, round to the top.
        m_ui.searchInput->setText(QStringLiteral("first"));
        QVERIFY(m_finder->findNext());
        QCOMPARE(current(), 0);
        QCOMPARE(m_ui.logView->verticalScrollBar()->value(), 0);
    }
};

ORVANE_GUI_TEST_MAIN(TestLogFinder)
#include "tst_logfinder.moc"
