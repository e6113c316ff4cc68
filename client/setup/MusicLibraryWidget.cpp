/*
 * Shows one library item as a row and turns the user's clicks, edits and menu choices into calls
 * on that item. The item holds the data: updateUi copies its answers into the form, and the edit
 * handlers call the item first and updateUi after, so the row shows what the item made of the
 * edit. setLibrary ties the item's changed signal to updateUi. The row's own state is whether it
 * is selected and whether its name may be edited; without an item no call goes out.
 */
#include "MusicLibraryWidget.h"

#include "BaseMusicLibrary.h"
#include "Discovery.h"
#include "FocusObserver.h"
#include "ShellPieces.h"
#include "StyleSheetUpdater.h"
#include "ui_MusicLibrary.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QTimer>

MusicLibraryWidget::MusicLibraryWidget(Discovery* discovery, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_MusicLibrary)
    , discovery(discovery)
{
    ui->setupUi(this);
    ui->libraryPath->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(ui->libraryNameEdit, &QLineEdit::editingFinished, this,
        &MusicLibraryWidget::onEditNameFinished);
    connect(ui->libraryNameEdit, &QLineEdit::returnPressed, this,
        &MusicLibraryWidget::onEditNameReturn);
    connect(ui->availableCheck, &QCheckBox::toggled, this, &MusicLibraryWidget::onAvailableToggled);

    // The name edit handles its own mouse events, so a click there does not reach
    // mouseReleaseEvent; the observer's focus signal is passed on as clicked instead.
    auto* observer = new FocusObserver(ui->libraryNameEdit);
    ui->libraryNameEdit->installEventFilter(observer);
    connect(observer, &FocusObserver::focus, this, &MusicLibraryWidget::clicked);

    // The first fill waits until the page has handed the row its item.
    QTimer::singleShot(0, this, &MusicLibraryWidget::updateUi);
    // The signal is named as text, so the compiler does not notice when selectionChanged is
    // renamed.
    new StyleSheetUpdater(this, SIGNAL(selectionChanged()));
}

MusicLibraryWidget::~MusicLibraryWidget()
{
    // The form's widgets are destroyed after this part of the row: the focus
    // leaving the name edit then must no longer reach the row.
    const QList<QObject*> parts = findChildren<QObject*>();
    for (QObject* part : parts)
        disconnect(part, nullptr, this, nullptr);
    // Frees only the struct of pointers; the widgets are children of the row and go with the
    // QWidget part.
    delete ui;
}

QString MusicLibraryWidget::libraryId() const
{
    return library ? library->libraryId() : QString();
}

bool MusicLibraryWidget::isApplying() const
{
    return library && library->isApplying();
}

bool MusicLibraryWidget::changesToApply() const
{
    return library && library->changesToApply();
}

bool MusicLibraryWidget::canBeDeleted() const
{
    return library && library->canBeDeleted();
}

bool MusicLibraryWidget::askAndDelete()
{
    return library && library->askAndDelete();
}

void MusicLibraryWidget::apply()
{
    if (library)
        library->apply();
}

// The row does not own the item. The old item is disconnected first, so its later changes no
// longer refresh the row, and handing over the same item twice leaves one connection. Null is
// allowed: the texts then stay as they were.
void MusicLibraryWidget::setLibrary(BaseMusicLibrary* newLibrary)
{
    if (library)
        disconnect(library, nullptr, this, nullptr);
    library = newLibrary;
    if (library)
        connect(library, &BaseMusicLibrary::changed, this, &MusicLibraryWidget::updateUi);
    updateUi();
}

// Hides QWidget's function of this name, which is not virtual: a call through a QWidget pointer
// would disable the whole row.
void MusicLibraryWidget::setEnabled(bool on)
{
    editable = on;
    updateUi();
}

void MusicLibraryWidget::setSelected(bool s)
{
    if (s == selected)
        return;
    selected = s;
    emit selectionChanged();
}

void MusicLibraryWidget::select()
{
    if (!selected) {
        selected = true;
        emit selectionChanged();
    }
    // Sent even when the row was selected already, unlike selectionChanged.
    emit clicked();
}

void MusicLibraryWidget::updateUi()
{
    ui->libraryNameEdit->setReadOnly(!editable);
    const bool importing = library && library->isImporting();
    if (library) {
        setToolTip(library->statusDescription());
        // Text the user is still typing counts as modified and is kept when the item reports a
        // change; setText clears that mark again.
        if (!ui->libraryNameEdit->isModified() && ui->libraryNameEdit->text() != library->name())
            ui->libraryNameEdit->setText(library->name());
        ui->libraryIcon->setPixmap(QPixmap(QStringLiteral(":library-icon/") + library->iconType()));
        ui->availableCheck->setEnabled(library->canSetAvailable());
        // Not blocked: a changed availability reaches the item through
        // onAvailableToggled, which refreshes the row once more.
        ui->availableCheck->setCheckState(library->isAvailable() ? Qt::Checked : Qt::Unchecked);
        ui->libraryPath->setText(library->pathText());
        ui->importCount->setText(library->subtext());
        if (importing) {
            // The maximum goes first because the bar takes no value beyond it: with an old maximum
            // of 100, a value of 300 out of 500 would be lost.
            ui->importProgress->setMaximum(library->importProgressMaximum());
            ui->importProgress->setValue(library->importProgressValue());
        }
    }
    ui->importProgress->setVisible(importing);
    ui->libraryPath->setVisible(!importing);
}

// Runs for a click and also when updateUi itself changes the box. That round ends because Qt emits
// toggled only on a real change: the inner updateUi sets the same state again.
void MusicLibraryWidget::onAvailableToggled(bool on)
{
    if (!library)
        return;
    library->setAvailable(on);
    // Shows the item's answer, e.g. unchecked again when the user declined.
    updateUi();
}

void MusicLibraryWidget::onEditNameFinished()
{
    const QString text = ui->libraryNameEdit->text();
    // Clears the mark so that updateUi may write the item's name again; an emptied edit thus gets
    // the old name back.
    ui->libraryNameEdit->setModified(false);
    if (library && !text.isEmpty() && text != library->name())
        library->rename(text);
    updateUi();
}

void MusicLibraryWidget::onEditNameReturn()
{
    ui->libraryNameEdit->clearFocus();
}

void MusicLibraryWidget::onRename()
{
    ui->libraryNameEdit->setFocus(Qt::OtherFocusReason);
}

void MusicLibraryWidget::onManualSync()
{
    if (!library)
        return;
    const QMessageBox::StandardButton answer = ShellPieces::instance()->question(this,
        tr("Pause playback?"),
        tr("Synchronising libraries requires all Rooms to pause playback.\n"
           "Do you wish to continue with the synchronisation?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Rooms are paused before the synchronisation is triggered, as the question announced.
    if (discovery)
        discovery->callOnAllRooms(QStringLiteral("pause"), QVariantList());
    if (library->isAvailable())
        emit manualSyncInProgress();
    library->triggerManualSync();
}

void MusicLibraryWidget::onAutoSyncToggled(bool on)
{
    if (!library)
        return;
    library->setAutoSync(on);
    updateUi();
}

void MusicLibraryWidget::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the parent and makes Qt deliver the release to this row.
    event->accept();
}

void MusicLibraryWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Taking the focus away finishes a running name edit, so the rename is done before clicked is
    // sent.
    ui->libraryNameEdit->clearFocus();
    event->accept();
    emit clicked();
}

void MusicLibraryWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!library)
        return;
    QMenu menu(this);
    connect(menu.addAction(tr("Rename")), &QAction::triggered, this, &MusicLibraryWidget::onRename);
    if (library->isAvailable())
        connect(menu.addAction(tr("Synchronize library now")), &QAction::triggered, this,
            &MusicLibraryWidget::onManualSync);
    ShellPieces::instance()->runMenu(&menu, event->globalPos());
}

void MusicLibraryWidget::paintEvent(QPaintEvent*)
{
    // Lets the style sheet's rules for the row draw its background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
