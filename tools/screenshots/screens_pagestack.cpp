// Screens of the page stack: three pages deep, as the TuneIn and media-server
// pages drill down.

#include "ScreenCatalogue.h"

#include "PageStack.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Builds a window around a PageStack and pushes the labels TuneIn, Music and Jazz in that order,
// which leaves Jazz as the last page pushed.
QWidget* threeCrumbs()
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Page stack"));
    window->setStyleSheet(qApp->styleSheet());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new PageStack;
    layout->addWidget(stack);
    const QStringList names {QStringLiteral("TuneIn"), QStringLiteral("Music"),
                             QStringLiteral("Jazz")};
    for (const QString& name : names) {
        auto* page = new QLabel(QStringLiteral("The %1 page").arg(name));
        page->setAlignment(Qt::AlignCenter);
        // Set before the push, so the stack can already read the page's name when it receives the
        // page.
        page->setProperty("PageName", name);
        stack->pushPage(page);
    }
    return window;
}

const ScreenCatalogue::Registration threeCrumbsScreen(
    QStringLiteral("shell-page-stack"), QSize(520, 200), threeCrumbs);

}
