// The Orvane program with its own pieces, for tst_clientexit_netns, as a
// user would drive it: a line "close" on standard input closes the main
// window as its close control would; the question that follows is
// answered "Yes" and said on standard output as "question". The desktop
// source program is ORVANE_HARNESS_SOURCE. The updaters stay off: they
// reach nothing the case looks at.

#include "ClientMain.h"
#include "DCMainWindow.h"
#include "LocalSourceControl.h"
#include "OrvanePieces.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

class QuitYesPieces : public OrvanePieces
{
public:
    QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        std::printf("question\n");
        std::fflush(stdout);
        return QMessageBox::Yes;
    }

    void initUpdater() override
    {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(input, &QSocketNotifier::activated, qApp, [input] {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            if (QByteArray(buffer, int(got)).contains("close"))
                DCMainWindow::instance()->close();
        });
    }
};

}

int main(int argc, char** argv)
{
    LocalSourceControl::setProgram(qEnvironmentVariable("ORVANE_HARNESS_SOURCE"));
    QuitYesPieces pieces;
    return clientMain(argc, argv, pieces);
}
