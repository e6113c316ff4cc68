/*
 * Builds a page for naming rooms and setting their inputs and output. The helpers create named
 * edits, combo boxes and plain-text labels; setupUi creates all the controls first and then nests
 * the layouts from the inside out, ending with the one installed on the page. The combo boxes, the
 * list and the hardware labels start empty and are filled later through the public fields. The
 * only behaviour wired up here is the Close button.
 */
#include "Ui_ManageRooms.h"

#include "ListViewComboBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by all three name edits. QLineEdit counts QString characters, not encoded bytes, and cuts
// longer text even when it is set from code.
const int MANAGE_ROOMS_NAME_LENGTH = 64;

QLineEdit* manageRoomsNameEdit(QWidget* page, const char* name)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(MANAGE_ROOMS_NAME_LENGTH);
    return edit;
}

ListViewComboBox* manageRoomsCombo(QWidget* page, const char* name)
{
    auto* combo = new ListViewComboBox(page);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

// A label whose text comes from the players: shown as it stands, never as
// markup.
QLabel* manageRoomsPlainLabel(QWidget* page, const char* name)
{
    // QLabel's default, Qt::AutoText, guesses from the content whether a text is markup. Fixing
    // the format at creation covers every text set later.
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}

void Ui_ManageRooms::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ManageRooms"));
    page->setWindowTitle(QWidget::tr("Set up Pellor"));

    pellorSetupHeader = new QLabel(QWidget::tr("Set up Pellor"), page);
    pellorSetupHeader->setObjectName(QStringLiteral("pellorSetupHeader"));
    QFont bold = pellorSetupHeader->font();
    bold.setBold(true);
    // Scales from the label's own font, so the heading follows the application font: 10 points
    // become 14.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    pellorSetupHeader->setFont(bold);
    label_8 = new QLabel(QWidget::tr("Identify and name your Pellors, and name and adjust both "
                                     "front and rear line inputs."),
                         page);
    label_8->setObjectName(QStringLiteral("label_8"));
    label_8->setWordWrap(true);

    roomList = new QListView(page);
    roomList->setObjectName(QStringLiteral("roomList"));
    roomList->setMinimumWidth(180);

    nameEdit = manageRoomsNameEdit(page, "nameEdit");
    identifyCheck = new QCheckBox(QWidget::tr("Identify"), page);
    identifyCheck->setObjectName(QStringLiteral("identifyCheck"));

    frontInputName = manageRoomsNameEdit(page, "frontInputName");
    // An initial text, not a placeholder: text() returns it until something replaces it.
    frontInputName->setText(QWidget::tr("Name"));
    // The name edit and the gain combo of one input carry the same letter: B for the front pair, A
    // for the rear. Code that handles either pair can tell the input from this dynamic property,
    // so both widgets of a pair must agree.
    frontInputName->setProperty("input", QStringLiteral("B"));
    frontGainCombo = manageRoomsCombo(page, "frontGainCombo");
    frontGainCombo->setProperty("input", QStringLiteral("B"));
    rearInputName = manageRoomsNameEdit(page, "rearInputName");
    rearInputName->setText(QWidget::tr("Name"));
    rearInputName->setProperty("input", QStringLiteral("A"));
    rearGainCombo = manageRoomsCombo(page, "rearGainCombo");
    rearGainCombo->setProperty("input", QStringLiteral("A"));

    // Title and combo are both fields, so they can be shown or hidden together.
    outputConfigTitle = new QLabel(QWidget::tr("Audio Output"), page);
    outputConfigTitle->setObjectName(QStringLiteral("outputConfigTitle"));
    outputConfigCombo = manageRoomsCombo(page, "outputConfigCombo");

    hwInfoLabel1 = manageRoomsPlainLabel(page, "hwInfoLabel1");
    hwInfoLabel2 = manageRoomsPlainLabel(page, "hwInfoLabel2");

    closeButton = new QPushButton(QWidget::tr("Close"), page);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setProperty("color", QStringLiteral("lgray"));
    // This closes the page widget itself, not a window that may contain it. Closing hides the page
    // and deletes it only if Qt::WA_DeleteOnClose is set. The connection ends by itself when
    // either object is destroyed.
    QObject::connect(closeButton, &QPushButton::clicked, page, &QWidget::close);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameEdit, 1);
    nameRow->addWidget(identifyCheck);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QWidget::tr("Front line input"), page), 0, 0);
    grid->addWidget(frontInputName, 0, 1);
    grid->addWidget(new QLabel(QWidget::tr("Gain"), page), 0, 2);
    grid->addWidget(frontGainCombo, 0, 3);
    grid->addWidget(new QLabel(QWidget::tr("Rear line input"), page), 1, 0);
    grid->addWidget(rearInputName, 1, 1);
    grid->addWidget(new QLabel(QWidget::tr("Gain"), page), 1, 2);
    grid->addWidget(rearGainCombo, 1, 3);
    grid->addWidget(outputConfigTitle, 2, 0);
    grid->addWidget(outputConfigCombo, 2, 1);
    // The column with the name edits takes the spare width; captions and gain boxes keep their
    // natural size.
    grid->setColumnStretch(1, 1);

    auto* details = new QVBoxLayout;
    details->addLayout(nameRow);
    details->addSpacing(12);
    details->addLayout(grid);
    details->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(roomList);
    middle->addSpacing(12);
    // The stretch gives extra width to the details, so the room list stays near its preferred
    // width and never below its minimum of 180.
    middle->addLayout(details, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hwInfoLabel1);
    bottom->addSpacing(12);
    bottom->addWidget(hwInfoLabel2);
    bottom->addStretch();
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(pellorSetupHeader);
    layout->addWidget(label_8);
    // The middle part alone stretches in height, which keeps the heading at the top and the bottom
    // row at the lower edge.
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
}
