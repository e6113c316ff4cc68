/*
 * Checks a modal message box from inside the call that shows it. A zero-delay timer queued
 * beforehand runs in the box's own event loop, copies the text, the text format and the default
 * button into locals and clicks a button. That click ends the blocking call, after which the
 * copies and the returned answer are compared with the data row.
 */
#include "TestMain.h"

#include "ShellPieces.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// The shell's boxes whose texts carry names users chose: shown as plain
// text, the button clicked given back.
class TestShellPieces : public QObject
{
    Q_OBJECT
private slots:
    void plainTextBox_data()
    {
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("defaultButton");
        QTest::newRow("No, default Yes") << int(QMessageBox::No) << int(QMessageBox::Yes);
        QTest::newRow("Yes, no default") << int(QMessageBox::Yes) << int(QMessageBox::NoButton);
    }

    void plainTextBox()
    {
        QFETCH(int, click);
        QFETCH(int, defaultButton);
        const QString text = "Remove the library '<b>Jazz</b> &amp; Blues'?";
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        QMessageBox::StandardButton defaultSeen = QMessageBox::NoButton;
        // Queued before the call below, which does not return until a button is clicked. Capturing
        // by reference works because the locals outlive that call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            shown = box->text();
            if (box->defaultButton())
                defaultSeen = box->standardButton(box->defaultButton());
            box->button(QMessageBox::StandardButton(click))->click();
        });
        const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(
            QMessageBox::Question, nullptr, "Title", text, QMessageBox::Yes | QMessageBox::No,
            QMessageBox::StandardButton(defaultButton));
        QCOMPARE(int(answer), click);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, text);
        // With NoButton the box may pick a default itself, so only an explicit choice is compared.
        if (defaultButton != QMessageBox::NoButton)
            QCOMPARE(int(defaultSeen), defaultButton);
    }
};

ORVANE_GUI_TEST_MAIN(TestShellPieces)
#include "tst_shellpieces.moc"
