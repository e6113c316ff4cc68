// Screens of the setup pages: a music library row in each of its states.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "MusicLibraryWidget.h"
#include "ScriptedMusicLibrary.h"

#include <QVBoxLayout>

namespace {

// Shows one MusicLibraryWidget on a white page, once for each value of SetupRowState.
// musicLibraryRow builds the page and row, fills a ScriptedMusicLibrary to suit the state and
// hands it to the row last. The registrations at the end bind one state each to a screen name. The
// initializer here loads the client's resources at start-up.
const bool setupScreenResourcesReady = (initClientResources(), true);

// Shared keeps the scripted library's defaults; NoItem leaves the row without a library.
enum class SetupRowState { Shared, Selected, Importing, Busy, Offline, NoItem };

// A row on a white page, as the sharing page lists them.
QWidget* musicLibraryRow(SetupRowState state)
{
    ScreenCatalogue::useClientStyle();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("musicLibraryRowPage"));
    page->setStyleSheet(QStringLiteral("#musicLibraryRowPage { background: white; }"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* row = new MusicLibraryWidget(nullptr, page);
    layout->addWidget(row);
    layout->addStretch();
    // Returns before a library is created, so setLibrary is not called and the row shows what it
    // has from construction.
    if (state == SetupRowState::NoItem)
        return page;

    // Owned by the page, as the row is, so both go when the page is deleted.
    auto* item = new ScriptedMusicLibrary(page);
    switch (state) {
    case SetupRowState::Selected:
        item->libraryName = QStringLiteral("iTunes");
        item->icon = QStringLiteral("itunes");
        item->path = QStringLiteral("/home/user/Music/iTunes/iTunes Library.xml");
        // Selection is a property of the row, not of the library, so it is set here directly.
        row->setSelected(true);
        break;
    case SetupRowState::Importing:
        item->importing = true;
        // Agrees with the text below: 420 of 1204 is 34.9 percent, rounded to 35.
        item->value = 35;
        item->sub = QStringLiteral("Importing 420 of 1204");
        break;
    case SetupRowState::Busy:
        item->importing = true;
        // A maximum of 0 leaves no range to measure progress against, which sets this state apart
        // from Importing with its value of 35.
        item->maximum = 0;
        item->icon = QStringLiteral("networkdisk");
        item->sub = QStringLiteral("Waiting");
        break;
    case SetupRowState::Offline:
        item->icon = QStringLiteral("usbdisk");
        item->libraryName = QStringLiteral("Party disk");
        item->path = QStringLiteral("/media/user/PARTY/Music");
        item->sub = QStringLiteral("Offline");
        item->available = false;
        item->settable = false;
        break;
    // Shared ends up here and changes nothing; NoItem has already returned above.
    default:
        break;
    }
    // Comes after the switch so that the row receives the library with its fields complete; the
    // plain assignments above do not announce a change themselves.
    row->setLibrary(item);
    return page;
}

const QSize setupRowSize(452, 110);
const ScreenCatalogue::Registration setupRowShared(QStringLiteral("setup-library-row"), setupRowSize,
    [] { return musicLibraryRow(SetupRowState::Shared); });
const ScreenCatalogue::Registration setupRowSelected(QStringLiteral("setup-library-row-selected"),
    setupRowSize, [] { return musicLibraryRow(SetupRowState::Selected); });
const ScreenCatalogue::Registration setupRowImporting(QStringLiteral("setup-library-row-importing"),
    setupRowSize, [] { return musicLibraryRow(SetupRowState::Importing); });
const ScreenCatalogue::Registration setupRowBusy(QStringLiteral("setup-library-row-busy"),
    setupRowSize, [] { return musicLibraryRow(SetupRowState::Busy); });
const ScreenCatalogue::Registration setupRowOffline(QStringLiteral("setup-library-row-offline"),
    setupRowSize, [] { return musicLibraryRow(SetupRowState::Offline); });
const ScreenCatalogue::Registration setupRowNoItem(QStringLiteral("setup-library-row-no-item"),
    setupRowSize, [] { return musicLibraryRow(SetupRowState::NoItem); });

} // namespace
