/*
 * Builds the form of a yes/no question about a second master: a bold header, the question and a
 * row of two buttons. setupUi() only creates and arranges the widgets; the caller fills in the
 * name and connects the buttons.
 */
#include "Ui_MultipleMasterDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void Ui_MultipleMasterDialog::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("MultipleMasterDialog"));

    promptHeader = new QLabel(QWidget::tr("An additional Master Pellor has been detected"), page);
    promptHeader->setObjectName(QStringLiteral("promptHeader"));
    promptHeader->setWordWrap(true);
    QFont font = promptHeader->font();
    font.setBold(true);
    promptHeader->setFont(font);

    // The %1 stays in the text until the caller replaces it, for example with arg(): "Kitchen"
    // gives: continue using "Kitchen" as the master pellor.
    promptBody = new QLabel(QWidget::tr("Do you wish to continue using \"%1\" as the master pellor? If "
                                        "you change master, your libraries, playlists, saved radio "
                                        "stations and user login details will be cleared."),
        page);
    promptBody->setObjectName(QStringLiteral("promptBody"));
    promptBody->setWordWrap(true);
    // Filled with a player's name from the network.
    promptBody->setTextFormat(Qt::PlainText);

    yesButton = new QPushButton(QWidget::tr("Yes"), page);
    yesButton->setObjectName(QStringLiteral("yesButton"));
    noButton = new QPushButton(QWidget::tr("No"), page);
    noButton->setObjectName(QStringLiteral("noButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yesButton);
    buttons->addWidget(noButton);

    // Giving page to the constructor installs the layout on it, so the page must not have a layout
    // yet.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(promptHeader);
    layout->addWidget(promptBody);
    layout->addStretch(1);
    layout->addLayout(buttons);
}
