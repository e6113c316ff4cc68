#include "ShellPieces.h"

#include "DCMainWindow.h"
#include "Settings.h"

#include <QDebug>
#include "GuiHelpers.h"

#include "ToplevelDialog.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

ShellPieces::~ShellPieces() = default;

bool ShellPieces::haveFirstRun()
{
    return Settings::getValue<bool>(Settings::SECTION_DESKTOP + Settings::HAVE_FIRST_RUN);
}

// Returns at once without a modal loop. The result must stay non-zero, since 0 tells the caller
// that the user closed the wizard unfinished.
int ShellPieces::runFirstRun(Discovery*, DCController*)
{
    qDebug() << "ShellPieces::runFirstRun: no first-run wizard in this build, taking it as finished";
    return 1;
}

void ShellPieces::initUpdater()
{
    qDebug() << "ShellPieces::initUpdater: no software updater in this build";
}

bool ShellPieces::isLocalSourceRunning()
{
    DCMainWindow* window = DCMainWindow::existingInstance();
    // Without a main window there is no discovery to ask, so the answer is false.
    return window && window->localSourceNode();
}

bool ShellPieces::startLocalSource()
{
    qWarning() << "ShellPieces::startLocalSource: starting the desktop source is not in this build";
    return false;
}

bool ShellPieces::stopLocalSource()
{
    // A virtual call, so a subclass that overrides isLocalSourceRunning() also changes this
    // result. The source is left running: true means that one was found, not that it has ended.
    const bool running = isLocalSourceRunning();
    qDebug() << "ShellPieces::stopLocalSource: stopping the desktop source is not in this build;"
             << "running:" << running;
    return running;
}

QMessageBox::StandardButton ShellPieces::question(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // The static box keeps Qt's automatic text format, so text that looks like rich text is
    // rendered as such; names typed by users belong in plainTextBox().
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ShellPieces::plainTextBox(QMessageBox::Icon icon, QWidget* parent,
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Has to be set on a box object, because the static QMessageBox functions offer no way to
    // choose the text format.
    box.setTextFormat(Qt::PlainText);
    // With NoButton the choice of default is left to Qt.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int chosen = box.exec();
    // The clicked button is mapped back to its standard value; when the box ended without one,
    // clickedButton() is null and the result of exec() is used instead.
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(chosen);
}

QString ShellPieces::openFileName(QWidget* parent, const QString& caption, const QString& folder,
    const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString ShellPieces::existingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, QFileDialog::ShowDirsOnly);
}

// Blocks until the menu closes; dismissing it without a choice gives null, so callers must check
// the result.
QAction* ShellPieces::runMenu(QMenu* menu, const QPoint& globalPos)
{
    return menu->exec(globalPos);
}

ScreenProvider* ShellPieces::screens()
{
    return nullptr;
}

QString ShellPieces::textInput(QWidget* styleSource, const QString& title, const QString& label,
    const QString& text, const QString& okText, bool* accepted)
{
    QInputDialog dialog;
    dialog.setModal(true);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    if (!okText.isEmpty())
        dialog.setOkButtonText(okText);
    // The dialog has no parent to inherit a style sheet from, so the style is passed on
    // explicitly, before exec() shows the dialog.
    if (styleSource)
        forceStyle(styleSource, &dialog);
    removeWindowSystemButtons(&dialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    // Cancelling and accepting an empty field both return an empty string; only accepted tells
    // them apart, and a caller that doesn't care may pass null.
    return ok ? dialog.textValue() : QString();
}

void ShellPieces::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void ShellPieces::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void ShellPieces::critical(
    QWidget* parent, const QString& title, const QString& text, const QString& informativeText)
{
    // Built by hand because the static critical() takes no informative text.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setInformativeText(informativeText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

// runFirstRun() never opens a wizard here, so none can be active; a subclass that shows one has to
// override both.
bool ShellPieces::isFirstRunActive()
{
    return false;
}

bool ShellPieces::haveMasterSelectionDialog()
{
    return false;
}

bool ShellPieces::haveMultipleMasterDialog()
{
    return false;
}

bool ShellPieces::haveNetworkChangeDialog()
{
    return false;
}

bool ShellPieces::haveUpdateProgressDialog()
{
    return false;
}

void ShellPieces::showMultipleMasterDialog(Discovery*)
{
    qWarning() << "ShellPieces::showMultipleMasterDialog: no multiple-master dialog in this build";
}

void ShellPieces::showNetworkChangeDialog(Discovery*, DCMainWindow*)
{
    qWarning() << "ShellPieces::showNetworkChangeDialog: no network-change dialog in this build";
}

void ShellPieces::runShareMusicDialog(Discovery*, DCController*)
{
    runStandInPage(QStringLiteral("ShareMusicDialog"), QSize(600, 450), false);
}

// --- The menus' dialogs and checks.

void ShellPieces::runManageUserDialog(DCController*)
{
    qWarning() << "ShellPieces::runManageUserDialog: no users dialog in this build";
}

void ShellPieces::runManageRoomsDialog(Discovery*)
{
    runStandInPage(QStringLiteral("ManageRoomsDialog"), QSize(500, 450), true);
}

void ShellPieces::runSelectMasterDialog(Discovery*)
{
    runStandInPage(QStringLiteral("SelectMasterDialog"), QSize(500, 450), true);
}

void ShellPieces::runAboutBox(QWidget*)
{
    qWarning() << "ShellPieces::runAboutBox: no about box in this build";
}

void ShellPieces::runNetworkConfigDialog()
{
    qWarning() << "ShellPieces::runNetworkConfigDialog: no network configuration in this build";
}

void ShellPieces::runAdminDialog(Discovery*)
{
    qWarning() << "ShellPieces::runAdminDialog: no administrative tools in this build";
}

void ShellPieces::showPreferencesDialog(DCMainWindow*)
{
    qWarning() << "ShellPieces::showPreferencesDialog: no preferences in this build";
}

void ShellPieces::showUpdateProgressDialog(Discovery*)
{
    qWarning() << "ShellPieces::showUpdateProgressDialog: no update progress in this build";
}

void ShellPieces::checkForUpdates()
{
    qWarning() << "ShellPieces::checkForUpdates: no software updater in this build";
}

// Drops the slot without calling or keeping it, so the receiver hears nothing from this base.
void ShellPieces::onUpdatesCommitted(QObject*, std::function<void()>)
{
}

// Blocks until the page is closed. With fixed false the size is a lower bound and the user can
// enlarge the frame; with true it can't be resized.
void ShellPieces::runStandInPage(const QString& name, const QSize& size, bool fixed)
{
    auto* dialog = new ToplevelDialog(nullptr);
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    // The stretch takes up the free height and so holds the button at the bottom edge.
    layout->addStretch(1);
    auto* close = new QPushButton(QObject::tr("Close"));
    layout->addWidget(close, 0, Qt::AlignRight);
    // The page closing ends the dialog.
    QObject::connect(close, &QPushButton::clicked, page, &QWidget::close);
    dialog->setCentralWidget(page);
    if (fixed)
        dialog->setFixedSize(size);
    else
        dialog->setMinimumSize(size);
    // exec() returns only after the dialog has ended, so deleting it directly on the next line
    // can't pull it away from its own event loop.
    dialog->exec();
    delete dialog;
}

// --- end of the menus' dialogs.

namespace {
// Not owned: whoever installs an object keeps it alive while it is installed and deletes it
// afterwards.
ShellPieces* installed = nullptr;
}

ShellPieces* ShellPieces::instance()
{
    // Built on the first call, even when another object is installed, and kept until the program
    // exits.
    static ShellPieces standIns;
    return installed ? installed : &standIns;
}

void ShellPieces::setInstance(ShellPieces* pieces)
{
    installed = pieces;
}
