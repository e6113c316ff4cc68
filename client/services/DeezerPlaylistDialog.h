#pragma once

#include "ToplevelDialog.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>

class Ui_DeezerPlaylistDialog;
class VariantTableModel;

// The window in which the user picks one of their Deezer playlists to
// receive one Deezer track. Add asks the Deezer client to add the track to
// the current row's playlist and closes; the outcome is the client's to
// tell. The dialog deletes itself when it closes.
class DeezerPlaylistDialog : public ToplevelDialog
{
    Q_OBJECT
public:
    // trackId and title: the Deezer track to add.
    DeezerPlaylistDialog(int trackId, QString title, QWidget* parent);
    ~DeezerPlaylistDialog() override;

    // The user's playlists, one a row; the row's IdRole is the playlist's
    // Deezer id. The dialog does not take the model over.
    void setModel(VariantTableModel* model);

    // Whether a playlist dialog is open.
    static bool haveInstance();

private slots:
    void onCancel();
    void onAdd();
    void onFoundMaster();
    void onLostMaster();
    void updateAddButton();

private:
    Ui_DeezerPlaylistDialog* m_ui;
    int m_trackId;
    QString m_title;
    QPointer<VariantTableModel> m_model;

    // The dialog made last that is still open.
    static DeezerPlaylistDialog* m_instance;
    // Every open dialog, oldest first.
    static QList<DeezerPlaylistDialog*> s_openDialogs;
};
