/*
 * Lets the user choose a playlist for one track and hands the choice to the Deezer client. The Add
 * button follows the list's current row, through signals of both the model and the selection. A
 * static list of open dialogs, kept by the constructor and destructor, backs haveInstance().
 */
#include "DeezerPlaylistDialog.h"

#include "DeezerController.h"
#include "DeezerDelegate.h"
#include "ItemRoles.h"
#include "VariantTableModel.h"
#include "ui_DeezerPlaylistDialog.h"

#include <QItemSelectionModel>

DeezerPlaylistDialog* DeezerPlaylistDialog::m_instance = nullptr;
QList<DeezerPlaylistDialog*> DeezerPlaylistDialog::s_openDialogs;

DeezerPlaylistDialog::DeezerPlaylistDialog(int trackId, QString title, QWidget* parent)
    : ToplevelDialog(parent)
    , m_ui(new Ui_DeezerPlaylistDialog)
    , m_trackId(trackId)
    , m_title(title)
{
    setWindowTitle(tr("Attention!"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(400, 400);
    auto* content = new QWidget;
    m_ui->setupUi(content);
    setCentralWidget(content);
    m_ui->listView->setItemDelegate(new DeezerDelegate(m_ui->listView));
    m_ui->promptHeader->setText(tr("Add track %1 to a playlist").arg(title));
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &DeezerPlaylistDialog::onCancel);
    connect(m_ui->yesButton, &QPushButton::clicked, this, &DeezerPlaylistDialog::onAdd);
    // Add waits for a current row: without one it named playlist 0.
    updateAddButton();
    s_openDialogs.append(this);
    m_instance = this;
}

DeezerPlaylistDialog::~DeezerPlaylistDialog()
{
    // Removed before last() is read, or the dialog could name itself. With A opened before B,
    // closing B makes A the instance, while closing A first leaves B.
    s_openDialogs.removeAll(this);
    // Only the dialog m_instance names clears it, and an older dialog still
    // open takes its place: haveInstance() stays true while one is open.
    if (m_instance == this)
        m_instance = s_openDialogs.isEmpty() ? nullptr : s_openDialogs.last();
    delete m_ui;
}

void DeezerPlaylistDialog::setModel(VariantTableModel* model)
{
    // The pointer is a QPointer, so a model destroyed earlier reads as null here. Disconnecting
    // keeps the old model from driving the button.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    m_ui->listView->setModel(model);
    if (model) {
        // A reset drops the current row without telling the selection's
        // listeners.
        connect(model, &QAbstractItemModel::modelReset, this,
                &DeezerPlaylistDialog::updateAddButton);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &DeezerPlaylistDialog::updateAddButton);
    }
    // Setting a model gives the view a new selection model, so this connection must be made after
    // that and again for each new model.
    if (QItemSelectionModel* selection = m_ui->listView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this,
                &DeezerPlaylistDialog::updateAddButton);
    updateAddButton();
}

bool DeezerPlaylistDialog::haveInstance()
{
    return m_instance != nullptr;
}

void DeezerPlaylistDialog::updateAddButton()
{
    m_ui->yesButton->setEnabled(m_ui->listView->currentIndex().isValid());
}

void DeezerPlaylistDialog::onCancel()
{
    close();
}

void DeezerPlaylistDialog::onAdd()
{
    const QModelIndex current = m_ui->listView->currentIndex();
    const int playlistId = current.data(ItemRoles::IdRole).toInt();
    // An invalid index or a row without an id reads as 0; the dialog then stays open and nothing
    // is sent.
    if (playlistId == 0)
        return;
    DeezerController::instance()->addTrackToPlaylist(m_trackId, playlistId);
    close();
}

// Finding a master closes the dialog without adding the track, just as losing one does.
void DeezerPlaylistDialog::onFoundMaster()
{
    close();
}

void DeezerPlaylistDialog::onLostMaster()
{
    close();
}
