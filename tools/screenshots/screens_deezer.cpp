// Screens of the Deezer page's dialogs: the add-to-playlist dialog with the
// user's playlists, one of them current.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DeezerPlaylistDialog.h"
#include "ItemRoles.h"
#include "VariantTableModel.h"

#include <QListView>

namespace {

const bool deezerResourcesReady = (initClientResources(), true);

QWidget* deezerPlaylistDialogScreen()
{
    ScreenCatalogue::useClientStyle();
    auto* dialog = new DeezerPlaylistDialog(3135556, QStringLiteral("Harder, Better, Faster, Stronger"),
                                            nullptr);
    auto* model = new VariantTableModel(dialog);
    model->setColumnInfo({VariantModelColumnInfo(QStringLiteral("title"), QStringLiteral("Title"))});
    model->setRoleInfo({VariantModelRoleInfo(QStringLiteral("id"), ItemRoles::IdRole),
                        VariantModelRoleInfo(QStringLiteral("title"), Qt::DisplayRole),
                        VariantModelRoleInfo(QStringLiteral("subtitle"), ItemRoles::SecondLineRole),
                        VariantModelRoleInfo::uniform(ItemRoles::DeezerKindRole,
                                                      QStringLiteral("playlist"))});
    QVariantList rows;
    const QStringList titles {QStringLiteral("Road trip"), QStringLiteral("Rainy Sunday"),
                              QStringLiteral("Running"), QStringLiteral("Loved tracks")};
    for (int i = 0; i < titles.size(); ++i)
        rows << QVariantMap {{QStringLiteral("id"), 501 + i},
                             {QStringLiteral("title"), titles.at(i)},
                             {QStringLiteral("subtitle"), QStringLiteral("%1 tracks").arg(12 + 7 * i)}};
    model->setColumnData(rows);
    dialog->setModel(model);
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    list->setCurrentIndex(model->index(1, 0));
    return dialog;
}

const ScreenCatalogue::Registration deezerPlaylistDialog(
    QStringLiteral("deezer-playlist-dialog"), QSize(), [] { return deezerPlaylistDialogScreen(); });

}
