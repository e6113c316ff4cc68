// Screens of the Deezer page's dialogs: the add-to-playlist dialog with the
// user's playlists, one of them current; and the page's bare form on its
// playlists tab and on its album page, as the page finds it before filling.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DeezerPlaylistDialog.h"
#include "ItemRoles.h"
#include "VariantTableModel.h"
#include "ui_Deezer.h"

#include <QLabel>
#include <QListView>
#include <QPixmap>

namespace {

// The comma expression calls initClientResources() during static initialisation and then yields
// true; the constant exists only to make that call happen.
const bool deezerResourcesReady = (initClientResources(), true);

QWidget* deezerPlaylistDialogScreen()
{
    ScreenCatalogue::useClientStyle();
    auto* dialog = new DeezerPlaylistDialog(3135556, QStringLiteral("Harder, Better, Faster, Stronger"),
                                            nullptr);
    auto* model = new VariantTableModel(dialog);
    model->setColumnInfo({VariantModelColumnInfo(QStringLiteral("title"), QStringLiteral("Title"))});
    // The keys must match those of the row maps below. The kind role has no key there: it is given
    // the one value "playlist" for the whole model.
    model->setRoleInfo({VariantModelRoleInfo(QStringLiteral("id"), ItemRoles::IdRole),
                        VariantModelRoleInfo(QStringLiteral("title"), Qt::DisplayRole),
                        VariantModelRoleInfo(QStringLiteral("subtitle"), ItemRoles::SecondLineRole),
                        VariantModelRoleInfo::uniform(ItemRoles::DeezerKindRole,
                                                      QStringLiteral("playlist"))});
    QVariantList rows;
    const QStringList titles {QStringLiteral("Road trip"), QStringLiteral("Rainy Sunday"),
                              QStringLiteral("Running"), QStringLiteral("Loved tracks")};
    // Ids run from 501 to 504 and track counts grow by 7, so the row at i = 1 is id 502, "Rainy
    // Sunday", "19 tracks".
    for (int i = 0; i < titles.size(); ++i)
        rows << QVariantMap {{QStringLiteral("id"), 501 + i},
                             {QStringLiteral("title"), titles.at(i)},
                             {QStringLiteral("subtitle"), QStringLiteral("%1 tracks").arg(12 + 7 * i)}};
    model->setColumnData(rows);
    dialog->setModel(model);
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    // Has to follow setModel(), because a view starts with a new, empty selection when its model
    // changes. Row 1 is "Rainy Sunday".
    list->setCurrentIndex(model->index(1, 0));
    return dialog;
}

// The form on a page that owns it, with the logo the page gives it.
QWidget* deezerFormScreen(const std::function<void(Ui_Deezer&)>& show)
{
    ScreenCatalogue::useClientStyle();
    auto* page = new QWidget;
    // Ui_Deezer is a plain object holding pointers to the widgets, so no QObject parent deletes
    // it; the connection to destroyed() below does. The widgets themselves belong to the page.
    auto* ui = new Ui_Deezer;
    ui->setupUi(page);
    ui->deezerLogo->setPixmap(QPixmap(QStringLiteral(":/deezer/colour-logo")));
    // Runs after setupUi(), since the form's pointers are not set before it.
    show(*ui);
    QObject::connect(page, &QObject::destroyed, [ui] { delete ui; });
    return page;
}

const ScreenCatalogue::Registration deezerFormPlaylists(
    QStringLiteral("deezer-form-playlists"), QSize(1010, 775), [] {
        return deezerFormScreen([](Ui_Deezer& ui) {
            // Both levels must be switched: the playlists tab lies inside the myMusic page and
            // would stay hidden behind another page of the stack.
            ui.stackedWidgetContent->setCurrentWidget(ui.myMusic);
            ui.myMusicTabWidget->setCurrentWidget(ui.myPlaylists);
        });
    });

// Same size as the playlists form, but a single switch is enough, as albumPage is itself a page of
// the stack.
const ScreenCatalogue::Registration deezerFormAlbum(
    QStringLiteral("deezer-form-album"), QSize(1010, 775), [] {
        return deezerFormScreen([](Ui_Deezer& ui) { ui.stackedWidgetContent->setCurrentWidget(ui.albumPage); });
    });

// The invalid QSize keeps the dialog's own size, unlike the two forms above, which are bare
// widgets drawn at a set one.
const ScreenCatalogue::Registration deezerPlaylistDialog(
    QStringLiteral("deezer-playlist-dialog"), QSize(), [] { return deezerPlaylistDialogScreen(); });

}
