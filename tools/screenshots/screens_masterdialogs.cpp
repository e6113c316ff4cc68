// Screens of the master selection page and the two master warnings. No
// players stand behind them here, so the selection screens fill the page's
// list and texts as a network of four players, two of them masters, shows
// them (the state and the button skins are the page's own for a network
// without a single master).

#include "ScreenCatalogue.h"

#include "MultipleMasterDialog.h"
#include "NetworkChangeDialog.h"
#include "SelectMasterDialog.h"
#include "ToplevelDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

enum class MasterScreenForm { StandAlone, List, FirstRun, Waiting };

void masterScreenEntry(QListWidget* list, const QString& text, Qt::CheckState state, bool enabled)
{
    auto* item = new QListWidgetItem(text);
    item->setCheckState(state);
    item->setFlags(enabled ? Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled
                           : Qt::NoItemFlags);
    list->addItem(item);
}

// The page in its frame, as the "Choose Master..." action opens it.
QWidget* selectMasterScreen(MasterScreenForm form)
{
    ScreenCatalogue::useClientStyle();
    auto* frame = new ToplevelDialog(nullptr);
    frame->setFixedSize(500, 450);
    auto* page = new SelectMasterDialog(nullptr, frame);
    frame->setCentralWidget(page);
    if (form == MasterScreenForm::FirstRun)
        page->setFirstRun();

    auto* list = page->findChild<QListWidget*>(QStringLiteral("nodeList"));
    {
        const QSignalBlocker quiet(list);
        masterScreenEntry(list, QStringLiteral("Kitchen (master)"), Qt::Checked, true);
        masterScreenEntry(list, QStringLiteral("Attic (master)"), Qt::PartiallyChecked, true);
        masterScreenEntry(list, QStringLiteral("Living Room"), Qt::Unchecked, true);
        masterScreenEntry(list, QStringLiteral("Garage"), Qt::Unchecked, false);
    }
    page->findChild<QLabel*>(QStringLiteral("promptText"))
        ->setText(QStringLiteral("There are 4 Pellors on your network, with 2 Pellor set as a master."));
    page->findChild<QPushButton*>(QStringLiteral("closeButton"))->setEnabled(false);
    if (form == MasterScreenForm::List)
        page->findChild<QPushButton*>(QStringLiteral("showNodesButton"))->click();
    if (form == MasterScreenForm::Waiting) {
        // What the page shows between "Confirm Master" and the designation.
        for (const char* name : {"descriptionLabel", "promptText", "systemStateLabel", "instructionLabel",
                 "nodeList", "showNodesButton", "applyButton", "closeButton"})
            page->findChild<QWidget*>(QString::fromLatin1(name))->hide();
        page->findChild<QWidget*>(QStringLiteral("pleaseWait"))->show();
    }
    return frame;
}

const QSize masterScreenSize(500, 450);
const ScreenCatalogue::Registration selectMasterStandAlone(QStringLiteral("setup-select-master"),
    masterScreenSize, [] { return selectMasterScreen(MasterScreenForm::StandAlone); });
const ScreenCatalogue::Registration selectMasterList(QStringLiteral("setup-select-master-list"),
    masterScreenSize, [] { return selectMasterScreen(MasterScreenForm::List); });
const ScreenCatalogue::Registration selectMasterFirstRun(QStringLiteral("setup-select-master-first-run"),
    masterScreenSize, [] { return selectMasterScreen(MasterScreenForm::FirstRun); });
const ScreenCatalogue::Registration selectMasterWaiting(QStringLiteral("setup-select-master-waiting"),
    masterScreenSize, [] { return selectMasterScreen(MasterScreenForm::Waiting); });

const ScreenCatalogue::Registration multipleMaster(
    QStringLiteral("setup-multiple-master"), QSize(400, 240), [] {
        ScreenCatalogue::useClientStyle();
        auto* dialog = new MultipleMasterDialog(nullptr, nullptr);
        dialog->findChild<QLabel*>(QStringLiteral("promptBody"))
            ->setText(QStringLiteral("Do you wish to continue using \"Kitchen\" as the master pellor? If you "
                                     "change master, your libraries, playlists, saved radio stations and user "
                                     "login details will be cleared."));
        return static_cast<QWidget*>(dialog);
    });

const ScreenCatalogue::Registration networkChange(QStringLiteral("setup-network-change"), QSize(400, 350), [] {
    ScreenCatalogue::useClientStyle();
    return static_cast<QWidget*>(new NetworkChangeDialog(nullptr, nullptr, nullptr));
});

} // namespace
