// The client's start-up with pieces that print what was asked of them, one
// line each on standard output, for tst_clientstartup_netns:
//   window             the main window is being built
//   wizard             the first-run wizard ran (its answer: ORVANE_HARNESS_WIZARD, default 1)
//   title <text>       the main window's title changed
//   updater            the updater was armed
//   loop               the event loop runs; then these, and the loop quits:
//   style <which>      "Style" when the client's style draws underneath
//   sheet <n>          the length of the application style sheet
//   window-sheet <n>   the length of the main window's style sheet
//   report <json>      the status report
//   box <kind> <title> a message box was shown (it is not waited on)

#include "ClientMain.h"
#include "DCMainWindow.h"
#include "ShellPieces.h"
#include "StatusReport.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class RecordingPieces : public ShellPieces
{
public:
    int runFirstRun(Discovery*, DCController*) override
    {
        say(QStringLiteral("wizard"));
        QObject::connect(DCMainWindow::instance(), &QWidget::windowTitleChanged,
            [](const QString& title) { say(QStringLiteral("title ") + title); });
        return qEnvironmentVariable("ORVANE_HARNESS_WIZARD", QStringLiteral("1")).toInt();
    }

    void initUpdater() override
    {
        say(QStringLiteral("updater"));
        QTimer::singleShot(0, [] {
            say(QStringLiteral("loop"));
            // The style sheet wraps the application's style; what it draws
            // with underneath shows in the icons it hands out.
            const QImage icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage();
            const bool ours = icon.convertToFormat(QImage::Format_ARGB32)
                == QImage(QStringLiteral(":/icons/message-warning")).convertToFormat(QImage::Format_ARGB32);
            say(QStringLiteral("style ") + (ours ? QStringLiteral("Style") : QStringLiteral("other")));
            say(QStringLiteral("sheet %1").arg(qApp->styleSheet().size()));
            say(QStringLiteral("window-sheet %1").arg(DCMainWindow::instance()->styleSheet().size()));
            say(QStringLiteral("report ") + QString::fromUtf8(StatusReport::generateReport()).simplified());
            QCoreApplication::quit();
        });
    }

    bool startLocalSource() override { return false; }
    bool stopLocalSource() override { return false; }

    void information(QWidget*, const QString& title, const QString&) override
    {
        say(QStringLiteral("box information ") + title);
    }
    void warning(QWidget*, const QString& title, const QString&) override
    {
        say(QStringLiteral("box warning ") + title);
    }
    void critical(QWidget*, const QString& title, const QString&, const QString&) override
    {
        say(QStringLiteral("box critical ") + title);
    }

    ScreenProvider* screens() override
    {
        say(QStringLiteral("window"));
        return nullptr;
    }
};

}

int main(int argc, char** argv)
{
    RecordingPieces pieces;
    return clientMain(argc, argv, pieces);
}
