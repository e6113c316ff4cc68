/*
 * Shows a modal wait window that ends when a master is found or a timer runs out. Both ways lead
 * to close(), which also deletes the dialog because of WA_DeleteOnClose. openOnCommit() ties the
 * updater's commit signal to open(), which reuses the dialog held in m_instance. The constructor
 * sets that pointer and the destructor clears it, so haveInstance() follows the object's life, not
 * its visibility.
 */
#include "UpdateProgressDialog.h"

#include "PellorUpdater.h"
#include "client/model/Discovery.h"
#include "ui_UpdateProgressDialog.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int UPDATE_PROGRESS_DEFAULT_WAIT_MS = 180000;
int updateProgressWaitMs = UPDATE_PROGRESS_DEFAULT_WAIT_MS;

}

class UpdateProgressDialog::UpdateProgressDialogPrivate
{
public:
    Ui_UpdateProgressDialog ui;
    Discovery* discovery = nullptr;
};

UpdateProgressDialog* UpdateProgressDialog::m_instance = nullptr;

UpdateProgressDialog::UpdateProgressDialog(Discovery* discovery, QWidget* parent)
    : ToplevelDialog(parent)
    , d(new UpdateProgressDialogPrivate)
{
    setWindowTitle(tr("Update in Progress"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(350, 160);
    centreWindowOnScreen();

    d->discovery = discovery;
    // Without a discovery object the dialog still works, but only the time-out or the user closes
    // it.
    if (discovery)
        connect(discovery, &Discovery::foundMaster, this, &UpdateProgressDialog::onFoundMaster);
    // Bound to the dialog: closing it drops the pending time-out.
    QTimer::singleShot(updateProgressWaitMs, this, &UpdateProgressDialog::onTimeout);

    auto* content = new QWidget;
    d->ui.setupUi(content);
    setCentralWidget(content);

    m_instance = this;
}

UpdateProgressDialog::~UpdateProgressDialog()
{
    // The constructor is public, so a dialog made directly can take over m_instance; the older one
    // must not clear the newer one's claim.
    if (m_instance == this)
        m_instance = nullptr;
    delete d;
}

bool UpdateProgressDialog::haveInstance()
{
    return m_instance != nullptr;
}

UpdateProgressDialog* UpdateProgressDialog::open(Discovery* discovery)
{
    // A second dialog would outlive the first one's claim on m_instance.
    UpdateProgressDialog* dialog = m_instance;
    if (!dialog)
        dialog = new UpdateProgressDialog(discovery, nullptr);
    dialog->show();
    dialog->raise();
    return dialog;
}

void UpdateProgressDialog::openOnCommit(PellorUpdater* updater, Discovery* discovery)
{
    // The updater is also the context object, so the connection ends with it. The lambda holds a
    // bare pointer: discovery must still exist at each commit.
    connect(updater, &PellorUpdater::updatesCommitted, updater, [discovery] { open(discovery); });
}

void UpdateProgressDialog::setMasterWait(int ms)
{
    updateProgressWaitMs = ms;
}

int UpdateProgressDialog::masterWait()
{
    return updateProgressWaitMs;
}

void UpdateProgressDialog::onFoundMaster()
{
    close();
}

void UpdateProgressDialog::onTimeout()
{
    qWarning() << "UpdateProgressDialog::onTimeout: master was not found";
    close();
}
