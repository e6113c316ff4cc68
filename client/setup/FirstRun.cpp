/*
 * Runs the first-start wizard as a chain of pages shown one at a time inside a fixed shell.
 * loadPage builds a page by name, and that name, kept as the page's object name, later tells
 * onNext which step to carry out and what follows. Signals from the embedded pages and from the
 * discovery feed back into the state of the Next and Back buttons. m_history records the route, so
 * going back or losing the master builds the wanted page anew instead of returning to a kept one.
 */
#include "FirstRun.h"

#include "AddUserDialog.h"
#include "Discovery.h"
#include "ManageRoomsDialog.h"
#include "PellorUpdater.h"
#include "PellorsUpdateDialog.h"
#include "SelectMasterDialog.h"
#include "Settings.h"
#include "ShareMusicDialog.h"
#include "Ui_FirstRunShell.h"
#include "Ui_WelcomePage.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each name selects the page in createPage, becomes its object name and is its entry in m_history,
// so onNext can compare against the same constants.
const QString FIRSTRUN_WELCOME = QStringLiteral("welcome-noreg");
const QString FIRSTRUN_MASTER = QStringLiteral("selectMaster");
const QString FIRSTRUN_UPDATES = QStringLiteral("checkForUpdates");
const QString FIRSTRUN_ROOMS = QStringLiteral("manageRooms");
const QString FIRSTRUN_USERS = QStringLiteral("addUser");
const QString FIRSTRUN_MUSIC = QStringLiteral("importMusic");

// The setup pages bring the narrow margins of their dialogs: inside the
// wizard they keep this distance from its top and right edges, in line with
// the welcome text and the Next button, instead of running to the window's
// edge. (Their left side stays by the line: the room page needs the width.)
const int FIRSTRUN_PAGE_INSET = 30;

void markFirstRunDone()
{
    Settings::setValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN, true);
}

}

FirstRun::FirstRun(QWidget* parent, Discovery* discovery, DCController* controller)
    : ToplevelDialog(parent)
    , ui(new Ui_FirstRunShell)
    , m_discovery(discovery)
    , m_controller(controller)
{
    setStyleSheet(qApp->styleSheet());
    setModal(true);
    setWindowTitle(tr("Welcome to Orvane"));
    setShowFooter(false);
    setFixedSize(800, 550);
    centreWindowOnScreen();

    auto* shell = new QWidget;
    ui->setupUi(shell);
    connect(ui->firstRunNext, &QPushButton::clicked, this, &FirstRun::onNext);
    connect(ui->firstRunBack, &QPushButton::clicked, this, &FirstRun::onBack);
    connect(ui->quit, &QPushButton::clicked, this, &FirstRun::quit);
    setCentralWidget(shell);

    // Must exist before the first loadPage, because setPage adds the page through
    // ui->contents->layout().
    auto* layout = new QVBoxLayout(ui->contents);
    layout->setContentsMargins(0, 0, 0, 0);

    loadPage(FIRSTRUN_WELCOME);

    connect(m_discovery, &Discovery::foundMaster, this, &FirstRun::onFoundMaster);
    connect(m_discovery, &Discovery::lostMaster, this, &FirstRun::onLostMaster);
}

// Defined here because the unique_ptr member needs the complete Ui_FirstRunShell to delete it, and
// the header only declares that type.
FirstRun::~FirstRun() = default;

bool FirstRun::haveFirstRun()
{
    return Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN);
}

bool FirstRun::isActive()
{
    // The list includes hidden windows, so a wizard that exists but isn't shown counts as active
    // too.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (qobject_cast<FirstRun*>(widget))
            return true;
    }
    return false;
}

void FirstRun::accept()
{
    markFirstRunDone();
    ToplevelDialog::accept();
}

// Swaps the shown page. The old one goes through deleteLater because this can run inside one of
// its own signals, as when didSetMaster leads to loadPage; deleting it at once would destroy the
// sender in mid-call.
void FirstRun::setPage(QWidget* page)
{
    if (m_page)
        m_page->deleteLater();
    m_page = page;
    if (page)
        ui->contents->layout()->addWidget(page);
}

// Builds the page without a parent; adding it to the layout in setPage hands it to ui->contents.
// An unknown name gives null. The master page's Next state isn't set here but by the last call in
// loadPage.
QWidget* FirstRun::createPage(const QString& name)
{
    if (name == FIRSTRUN_WELCOME) {
        ui->firstRunImage->setPixmap(QPixmap(QStringLiteral(":firstrun/logo")));
        auto* page = new QWidget;
        Ui_WelcomePage().setupUi(page);
        ui->firstRunNext->setEnabled(true);
        return page;
    }
    ui->firstRunImage->setPixmap(QPixmap(QStringLiteral(":icons/ov-512")));
    if (name == FIRSTRUN_MASTER) {
        m_masterPage = new SelectMasterDialog(m_discovery, nullptr);
        m_masterPage->setFirstRun();
        connect(m_masterPage, &SelectMasterDialog::didSetMaster, this, &FirstRun::onDidSetMaster);
        connect(m_masterPage, &SelectMasterDialog::canApplyChanges, this,
                &FirstRun::onSelectMasterCanApply);
        return m_masterPage;
    }
    if (name == FIRSTRUN_UPDATES) {
        m_updatePage = new PellorsUpdateDialog(m_discovery);
        m_updatePage->setFirstRun();
        connect(m_updatePage, &PellorsUpdateDialog::guiNeedsUpdating, this, &FirstRun::onUpdatesRunning);
        return m_updatePage;
    }
    if (name == FIRSTRUN_ROOMS) {
        m_roomsPage = new ManageRoomsDialog(m_discovery, nullptr);
        m_roomsPage->setFirstRun();
        ui->firstRunNext->setEnabled(true);
        return m_roomsPage;
    }
    if (name == FIRSTRUN_USERS) {
        ui->firstRunImage->setPixmap(QPixmap(QStringLiteral(":firstrun/user")));
        m_userPage = new AddUserDialog(m_discovery, nullptr);
        connect(m_userPage, &AddUserDialog::canApplyChanged, this, &FirstRun::onAddUserCanApply);
        ui->firstRunNext->setEnabled(m_userPage->canApply());
        return m_userPage;
    }
    if (name == FIRSTRUN_MUSIC) {
        ui->firstRunImage->setPixmap(QPixmap(QStringLiteral(":firstrun/preview")));
        m_importPage = new ShareMusicDialog(m_controller, nullptr);
        m_importPage->setFirstRun();
        m_importPage->setDiscovery(m_discovery);
        connect(m_importPage, &ShareMusicDialog::canApplyChanged, this,
                &FirstRun::onImportApplyingChanged);
        return m_importPage;
    }
    return nullptr;
}

void FirstRun::loadPage(const QString& name)
{
    ui->firstRunBack->setVisible(true);
    ui->firstRunNext->setVisible(true);
    PellorUpdater::instance()->checkForUpdates(false);

    // Created before anything is recorded, so an unknown name leaves the current page and
    // m_history as they were.
    QWidget* page = createPage(name);
    if (!page) {
        qWarning() << "FirstRun: no page named" << name;
        return;
    }
    page->setObjectName(name);
    const int inset = name == FIRSTRUN_WELCOME ? 0 : FIRSTRUN_PAGE_INSET;
    ui->contents->setContentsMargins(0, inset, inset, 0);
    setPage(page);
    // From the welcome page to the master page the list becomes {selectMaster, welcome-noreg}: two
    // entries, so Back is enabled. The welcome page alone gives one entry and Back stays disabled.
    m_history.prepend(name);
    ui->firstRunNext->setText(tr("Next"));
    ui->firstRunBack->setEnabled(m_history.size() > 1);
    // Has an effect only when the master page is now m_page, so it has to follow setPage.
    onSelectMasterCanApply();
}

void FirstRun::setButtons(const QString& nextText, bool next, bool back)
{
    ui->firstRunNext->setText(nextText);
    ui->firstRunNext->setEnabled(next);
    ui->firstRunBack->setEnabled(back);
}

void FirstRun::onNext()
{
    if (!m_page)
        return;
    const QString name = m_page->objectName();
    if (name == FIRSTRUN_WELCOME) {
        loadPage(FIRSTRUN_MASTER);
    } else if (name == FIRSTRUN_MASTER) {
        // While a chosen master is being applied the wizard stays here with both buttons locked;
        // onDidSetMaster unlocks them and moves on. If apply returns false the buttons are left
        // alone and the user can try again.
        if (m_masterPage->changesToApply()) {
            if (m_masterPage->apply()) {
                ui->firstRunNext->setEnabled(false);
                ui->firstRunBack->setEnabled(false);
            }
        } else {
            loadPage(FIRSTRUN_UPDATES);
        }
    } else if (name == FIRSTRUN_UPDATES) {
        PellorUpdater* updater = PellorUpdater::instance();
        // As long as there is something to install or a downloaded update to commit, Next works on
        // the update page and doesn't leave it; onUpdatesRunning then relabels the buttons as the
        // update proceeds.
        if (updater->updatesToApply() || (updater->allUpdatesDownloaded() && updater->canCommit())) {
            m_updatePage->accept();
            ui->firstRunNext->setEnabled(false);
            ui->firstRunBack->setEnabled(false);
        } else {
            loadPage(FIRSTRUN_ROOMS);
        }
    } else if (name == FIRSTRUN_ROOMS) {
        m_roomsPage->commit();
        loadPage(FIRSTRUN_USERS);
    } else if (name == FIRSTRUN_USERS) {
        m_userPage->apply();
        loadPage(FIRSTRUN_MUSIC);
    } else if (name == FIRSTRUN_MUSIC) {
        if (m_importPage->changesToApply()) {
            // Next can be pressed more than once on this page; the unique connection keeps the
            // slot from running several times for one signal.
            connect(m_importPage, &ShareMusicDialog::applyingChanged, this,
                    &FirstRun::onImportApplyingChanged, Qt::UniqueConnection);
            m_importPage->apply();
            // An import still running after apply returns keeps the wizard open with its buttons
            // locked. Once it ends without further changes Next reads "Finish", and pressing it
            // takes the branch below.
            if (m_importPage->isApplying())
                onImportApplyingChanged();
            else
                accept();
        } else {
            qDebug() << "no import changes to apply, we're done";
            qDebug() << "marking first run as complete";
            markFirstRunDone();
            accept();
        }
    }
}

// Takes both the current and the previous name off the list, since loadPage puts the latter back.
// With {checkForUpdates, selectMaster, welcome-noreg}, one entry is dropped, selectMaster is taken
// and loaded, and the list ends as {selectMaster, welcome-noreg}.
void FirstRun::onBack()
{
    if (m_history.size() < 2)
        return;
    m_history.removeFirst();
    loadPage(m_history.takeFirst());
}

void FirstRun::quit()
{
    QCoreApplication::quit();
}

void FirstRun::onDidSetMaster()
{
    ui->firstRunNext->setEnabled(true);
    ui->firstRunBack->setEnabled(true);
    loadPage(FIRSTRUN_UPDATES);
}

void FirstRun::onSelectMasterCanApply()
{
    // Drops signals from a master page that has been replaced but not yet deleted. The null test
    // is needed because two null pointers would compare equal and the page would then be
    // dereferenced.
    if (!m_page || m_page != m_masterPage.data())
        return;
    const bool changes = m_masterPage->changesToApply();
    qDebug() << "changesToApply:" << (changes ? "true" : "false");
    ui->firstRunNext->setEnabled(m_discovery->haveMaster() || changes);
}

void FirstRun::onAddUserCanApply()
{
    if (m_page && m_page == m_userPage.data())
        ui->firstRunNext->setEnabled(m_userPage->canApply());
}

void FirstRun::onUpdatesRunning()
{
    PellorUpdater* updater = PellorUpdater::instance();
    if (updater->isDownloading())
        setButtons(tr("Downloading"), false, false);
    else if (updater->updatesToApply())
        setButtons(tr("Install"), true, false);
    else if (updater->applyingUpdates())
        setButtons(tr("Installing"), false, false);
    else
        setButtons(tr("Next"), true, true);
    // Tested after the chain, so a restart that is due overrides whichever label was chosen above.
    if (updater->canCommit())
        setButtons(tr("Restart\nPellors"), true, false);
}

void FirstRun::onImportApplyingChanged()
{
    if (!m_page || m_page != m_importPage.data())
        return;
    const bool applying = m_importPage->isApplying();
    ui->firstRunNext->setEnabled(!applying);
    ui->firstRunBack->setEnabled(!applying);
    // The Quit button is locked as well, so that it can't end the application in the middle of an
    // import.
    ui->quit->setEnabled(!applying);
    if (applying)
        ui->firstRunNext->setText(tr("Importing"));
    else
        ui->firstRunNext->setText(m_importPage->changesToApply() ? tr("Next") : tr("Finish"));
}

void FirstRun::onFoundMaster()
{
    if (!m_page || m_page != m_masterPage.data())
        return;
    ui->firstRunBack->setEnabled(true);
    onSelectMasterCanApply();
}

// Without a master the later pages can't continue: the history is cut down to the welcome entry
// and the master page is loaded on top of it. The welcome page is left alone, and the master page
// only has its Next button re-evaluated.
void FirstRun::onLostMaster()
{
    if (m_history.size() < 2)
        return;
    if (m_page && m_page == m_masterPage.data()) {
        onSelectMasterCanApply();
        return;
    }
    qDebug() << "lost master, re-winding to select master page";
    while (m_history.size() > 1)
        m_history.removeFirst();
    loadPage(FIRSTRUN_MASTER);
}
