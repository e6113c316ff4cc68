/*
 * Builds a notice about a changed network, with a Quit button and a line to read while the client
 * closes. setupUi() makes the widgets children of the page and stacks them in one column. It
 * connects nothing, so what Quit does is up to the caller.
 */
#include "Ui_NetworkChangeDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_NetworkChangeDialog::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("NetworkChangeDialog"));

    promptHeader
        = new QLabel(QWidget::tr("It looks like you have changed to another Orvane network?"), page);
    promptHeader->setObjectName(QStringLiteral("promptHeader"));
    promptHeader->setWordWrap(true);
    promptHeader->setTextFormat(Qt::PlainText);
    QFont font = promptHeader->font();
    font.setBold(true);
    promptHeader->setFont(font);

    label = new QLabel(QWidget::tr("It appears that you have joined a different Orvane network to that "
                                   "previously connected. For the Desktop Client to work on this new "
                                   "network it must be closed and restarted.\n\nTo become part of the "
                                   "new Orvane network please restart the Desktop Client.\n\nPress Quit "
                                   "to exit this application.\n"),
        page);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);

    quitButton = new QPushButton(QWidget::tr("Quit"), page);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    // Nothing here hides this line, so the caller must do it before the page is shown if the text
    // is to appear only after Quit.
    pleaseWait = new QLabel(QWidget::tr("Quitting, please wait..."), page);
    pleaseWait->setObjectName(QStringLiteral("pleaseWait"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(quitButton);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(promptHeader);
    layout->addSpacing(15);
    layout->addWidget(label);
    // Takes the spare height, which keeps the button row and the waiting line at the bottom edge.
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(pleaseWait);
}
