/*
 * Builds a page with one centred label in a vertical layout; the layout and the label become
 * children of the widget passed in, which deletes them.
 */
#include "Ui_DCMainWindowMessage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

void Ui_DCMainWindowMessage::setupUi(QWidget* DCMainWindowMessage)
{
    if (DCMainWindowMessage->objectName().isEmpty())
        DCMainWindowMessage->setObjectName(QStringLiteral("DCMainWindowMessage"));
    DCMainWindowMessage->resize(552, 412);
    verticalLayout = new QVBoxLayout(DCMainWindowMessage);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    message = new QLabel(DCMainWindowMessage);
    message->setObjectName(QStringLiteral("message"));
    message->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(message);
    retranslateUi(DCMainWindowMessage);
}

void Ui_DCMainWindowMessage::retranslateUi(QWidget* DCMainWindowMessage)
{
    DCMainWindowMessage->setWindowTitle(QCoreApplication::translate("DCMainWindowMessage", "Form"));
    // The text is only the placeholder %1, to be filled in by the page's user; calling this again
    // puts the placeholder back over a filled-in text.
    message->setText(QCoreApplication::translate("DCMainWindowMessage", "%1"));
}
