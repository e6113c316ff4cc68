/*
 * Builds the master selection form: texts at the top, a list under them and a row of buttons at
 * the bottom. Two local helpers create the named labels and buttons, and setupUi() then puts them
 * into the layouts. The list starts empty, some texts still hold markers and no signal is
 * connected, so the caller completes the form.
 */
#include "Ui_SelectMasterDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a label owned by page. The name is read as Latin-1, so it must be plain ASCII or Latin-1.
// With wrap false the label asks for the full width of its text on one line.
QLabel* selectMasterLabel(QWidget* page, const char* name, const QString& text, bool wrap)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    // The texts are filled with player names from the network.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* selectMasterButton(QWidget* page, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, page);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

void Ui_SelectMasterDialog::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("SelectMasterDialog"));
    page->setWindowTitle(QWidget::tr("Select Network Master"));

    chooseMasterHeader
        = selectMasterLabel(page, "chooseMasterHeader", QWidget::tr("Choose a Master Pellor"), false);
    QFont font = chooseMasterHeader->font();
    // Relies on a font sized in points: 9 becomes 14, while a font sized in pixels reports -1 and
    // would come out at 4.
    font.setPointSize(font.pointSize() + 5);
    font.setBold(true);
    chooseMasterHeader->setFont(font);
    descriptionLabel = selectMasterLabel(page, "descriptionLabel",
        QWidget::tr("To use your Orvane system one of your Pellors must be designated as a master "
                    "Pellor."),
        true);
    // The caller fills both markers: 3 and 1 give "There are 3 Pellors on your network, with 1
    // Pellor set as a master." A translation has to keep %1 and %2.
    promptText = selectMasterLabel(page, "promptText",
        QWidget::tr("There are %1 Pellors on your network, with %2 Pellor set as a master."), true);
    systemStateLabel
        = selectMasterLabel(page, "systemStateLabel", QWidget::tr("Your system is setup %1."), false);
    instructionLabel = selectMasterLabel(
        page, "instructionLabel", QWidget::tr("Please select a new master Pellor. "), true);
    pleaseWait = selectMasterLabel(page, "pleaseWait",
        QWidget::tr("Please wait a few moments while previous masters are cleared and the new "
                    "master is selected."),
        true);

    nodeList = new QListWidget(page);
    nodeList->setObjectName(QStringLiteral("nodeList"));
    nodeList->setMaximumHeight(250);

    showNodesButton = selectMasterButton(page, "showNodesButton", QWidget::tr("Select a new Master"));
    applyButton = selectMasterButton(page, "applyButton", QWidget::tr("Confirm Master"));
    // A dynamic property that a style sheet can match, as in [color="blue"]. Qt does not look at
    // such selectors again by itself when the property changes later; the button must then be
    // polished anew.
    applyButton->setProperty("color", QStringLiteral("blue"));
    closeButton = selectMasterButton(page, "closeButton", QWidget::tr("Close"));
    closeButton->setProperty("color", QString());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showNodesButton);
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    // The casts give the braced list one element type, without which it would not compile. The
    // order here is the order on the page.
    for (QWidget* widget : {static_cast<QWidget*>(chooseMasterHeader), static_cast<QWidget*>(descriptionLabel),
             static_cast<QWidget*>(promptText), static_cast<QWidget*>(systemStateLabel),
             static_cast<QWidget*>(instructionLabel), static_cast<QWidget*>(pleaseWait),
             static_cast<QWidget*>(nodeList)})
        layout->addWidget(widget);
    // Takes the room the list leaves, so the texts stay together at the top.
    layout->addStretch(1);
    layout->addLayout(buttons);
}
