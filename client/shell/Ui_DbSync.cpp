/*
 * Builds a page with one centred line of text in a vertical layout, both owned by the widget
 * passed in.
 */
#include "Ui_DbSync.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

void Ui_DbSync::setupUi(QWidget* DbSync)
{
    if (DbSync->objectName().isEmpty())
        DbSync->setObjectName(QStringLiteral("DbSync"));
    DbSync->resize(552, 412);
    verticalLayout = new QVBoxLayout(DbSync);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label = new QLabel(DbSync);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(label);
    // Must come after the label is made, since it sets the label's text without a null check.
    retranslateUi(DbSync);
}

void Ui_DbSync::retranslateUi(QWidget* DbSync)
{
    DbSync->setWindowTitle(QCoreApplication::translate("DbSync", "Form"));
    label->setText(
        QCoreApplication::translate("DbSync", "Joining the Orvane network, please wait a moment."));
}
