/*
 * Builds a modal warning around a form and notes itself in a static pointer, through which
 * haveInstance tells whether one exists. Quit passes the wish to the main window and leaves the
 * dialog open, with the button disabled and the waiting text shown.
 */
#include "NetworkChangeDialog.h"

#include "DCMainWindow.h"
#include "Discovery.h"
#include "Ui_NetworkChangeDialog.h"

#include <QLabel>
#include <QPushButton>

NetworkChangeDialog* NetworkChangeDialog::m_instance = nullptr;

NetworkChangeDialog::NetworkChangeDialog(Discovery* discovery, DCMainWindow* window, QWidget* parent)
    : ToplevelDialog(parent)
    , ui(new Ui_NetworkChangeDialog)
    , m_window(window)
    , m_discovery(discovery)
{
    setWindowTitle(tr("Attention!"));
    setModal(true);
    // Closing deletes the dialog, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(400, 350);
    centreWindowOnScreen();

    auto* page = new QWidget;
    ui->setupUi(page);
    // The header as written names no previous master; a header with a place
    // for one gets it in brackets.
    const QString header = ui->promptHeader->text();
    // A last master named "Den" appears as "(Den)"; an unknown one leaves the place empty.
    if (header.contains(QLatin1String("%1"))) {
        const QString name = discovery ? discovery->lastMasterName() : QString();
        ui->promptHeader->setText(header.arg(name.isEmpty() ? QString() : tr("(%1)").arg(name)));
    }
    // Said once Quit is pressed, not before.
    ui->pleaseWait->hide();
    setCentralWidget(page);
    connect(ui->quitButton, &QPushButton::clicked, this, &NetworkChangeDialog::onQuitButton);
    m_instance = this;
}

NetworkChangeDialog::~NetworkChangeDialog()
{
    // A newer dialog may have taken the pointer over; it must stay registered.
    if (m_instance == this)
        m_instance = nullptr;
}

bool NetworkChangeDialog::haveInstance()
{
    return m_instance != nullptr;
}

void NetworkChangeDialog::onQuitButton()
{
    if (m_window)
        m_window->quitOnClone();
    ui->quitButton->setEnabled(false);
    ui->pleaseWait->show();
}
