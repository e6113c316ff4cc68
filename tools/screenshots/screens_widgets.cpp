// Screens of the widget kit's window and dialog bases.

#include "ScreenCatalogue.h"

#include "ToplevelDialog.h"
#include "ToplevelWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* windowWithFooter()
{
    auto* window = new ToplevelWidget;
    window->setWindowTitle(QStringLiteral("Window with a footer"));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Albums")));
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("A Night at the Opera"), QStringLiteral("Blue Train"),
        QStringLiteral("Kind of Blue"), QStringLiteral("Rumours"), QStringLiteral("Songs in the Key of Life")});
    layout->addWidget(list);
    window->setCentralWidget(page);

    // A band a shade darker than the window, so its place shows.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAutoFillBackground(true);
    QPalette palette = footer->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Window).darker(115));
    footer->setPalette(palette);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 0, 10, 0);
    footerLayout->addWidget(new QLabel(QStringLiteral("5 albums")));
    footerLayout->addStretch(1);
    window->setFooterWidget(footer);
    window->setFooterHeight(28);
    return window;
}

QWidget* dialogWithPage()
{
    auto* dialog = new ToplevelDialog;
    dialog->setWindowTitle(QStringLiteral("Dialog with a page"));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Rename room"));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("The name shown for this room on every computer and "
                                           "player of the system:"));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLineEdit(QStringLiteral("Living Room")));
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &ToplevelDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &ToplevelDialog::accept);
    dialog->setCentralWidget(page);
    return dialog;
}

const ScreenCatalogue::Registration window(
    QStringLiteral("widgets-window-with-footer"), QSize(480, 360), windowWithFooter);
const ScreenCatalogue::Registration dialog(
    QStringLiteral("widgets-dialog-with-page"), QSize(), dialogWithPage);

}
