/*
 * Builds a page of plain text: a header and two wrapped paragraphs, one under the other, with no
 * input and no connections.
 */
#include "Ui_WelcomePage.h"

#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_WelcomePage::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("WelcomePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    // With the layout's spacing at 0, the gaps between the texts come from the spacer items alone:
    // 20 pixels each.
    layout->setContentsMargins(40, 40, 40, 40);

    // QLabel::tr() looks the text up in the translation context "QLabel"; calling tr() of another
    // class would miss the existing translations.
    welcomeHeaderLabel = new QLabel(QLabel::tr("Set up Wizard"), page);
    welcomeHeaderLabel->setObjectName(QStringLiteral("welcomeHeaderLabel"));
    layout->addWidget(welcomeHeaderLabel);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    label_2 = new QLabel(QLabel::tr(
        "Welcome! This wizard now leads you through the set-up of your system: the master "
        "player, the players' software, your rooms, the people who listen and the music "
        "you share. When it is done you can enjoy all your digital music at the highest "
        "quality wherever you have installed a Pellor."), page);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setWordWrap(true);
    layout->addWidget(label_2);
    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));

    label_3 = new QLabel(QLabel::tr(
        "If you have questions about the installation, the frequently asked questions at "
        "https://www.orvane.invalid/faq may help."), page);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setWordWrap(true);
    layout->addWidget(label_3);
    // The expanding spacer takes the height left over, so the texts stay at the top.
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}
