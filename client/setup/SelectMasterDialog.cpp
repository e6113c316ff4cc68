/*
 * Shows the connected players as a checkable list and moves the master role to the one the user
 * checks. reload() rebuilds the list whenever a node is found or lost, onItemChanged() keeps a
 * single choice, and updateUi() derives the labels and buttons from the result. m_chosen is the
 * current choice, m_identifying the player last told to identify itself, and m_pending the target
 * while a change is under way. apply() sends the resignations and starts a timer, onDesignateNew()
 * finishes the job, and didSetMaster() reports it.
 */
#include "SelectMasterDialog.h"

#include "Discovery.h"
#include "KnownMasters.h"
#include "Node.h"
#include "NodeFactory.h"
#include "ShellPieces.h"
#include "Ui_SelectMasterDialog.h"

#include <QDebug>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

const QString SELECT_MASTER_FLAG = QStringLiteral("master");
const QString SELECT_MASTER_SOURCE_TYPE = QStringLiteral("computerSource");

QUuid selectMasterItemId(const QListWidgetItem* item)
{
    return QUuid(item->data(Qt::UserRole).toString());
}

// The node of id, without the factory's warning for a null id.
QSharedPointer<Node> selectMasterNode(const QUuid& id)
{
    return id.isNull() ? QSharedPointer<Node>() : NodeFactory::instance()->getNode(id);
}

} // namespace

SelectMasterDialog* SelectMasterDialog::m_instance = nullptr;

SelectMasterDialog::SelectMasterDialog(Discovery* discovery, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_SelectMasterDialog)
    , m_discovery(discovery)
{
    ui->setupUi(this);
    ui->pleaseWait->hide();
    ui->instructionLabel->hide();
    ui->nodeList->hide();
    ui->applyButton->hide();
    ui->closeButton->setEnabled(false);
    ui->applyButton->setEnabled(false);
    // The labels' texts hold place markers. They are kept here because updateUi(), first run by
    // reload() below, overwrites the labels with filled-in text.
    m_promptTemplate = ui->promptText->text();
    m_stateTemplate = ui->systemStateLabel->text();

    connect(ui->nodeList, &QListWidget::itemChanged, this, &SelectMasterDialog::onItemChanged);
    connect(ui->applyButton, &QPushButton::clicked, this, &SelectMasterDialog::apply);
    // This already emits canApplyChanges(), before a creator can connect to it, so a creator has
    // to ask changesToApply() for the first state.
    reload();
    NodeFactory* factory = NodeFactory::instance();
    connect(factory, &NodeFactory::foundNode, this, &SelectMasterDialog::reload);
    connect(factory, &NodeFactory::disconnected, this, &SelectMasterDialog::reload);
    // The signal's bool feeds setEnabled() and setVisible() directly, while hide() ignores it:
    // after a change Close is usable and the list can be asked for again.
    connect(this, &SelectMasterDialog::didSetMaster, ui->closeButton, &QWidget::setEnabled);
    connect(this, &SelectMasterDialog::didSetMaster, ui->showNodesButton, &QWidget::setVisible);
    connect(this, &SelectMasterDialog::didSetMaster, ui->applyButton, &QWidget::hide);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->showNodesButton, &QPushButton::clicked, ui->nodeList, &QWidget::show);
    connect(ui->showNodesButton, &QPushButton::clicked, ui->applyButton, &QWidget::show);
    connect(ui->showNodesButton, &QPushButton::clicked, ui->showNodesButton, &QWidget::hide);
    m_instance = this;
}

SelectMasterDialog::~SelectMasterDialog()
{
    // A null id only switches the last player's identify mode off, so that it does not go on after
    // the page is gone.
    updateIdentify(QUuid());
    // A newer dialog may have taken over the pointer, in which case it stays recorded.
    if (m_instance == this)
        m_instance = nullptr;
}

bool SelectMasterDialog::haveInstance()
{
    return m_instance != nullptr;
}

// Called after construction. Showing the list makes updateUi() keep the show button hidden, and
// m_firstRun does the same for Confirm and Close.
void SelectMasterDialog::setFirstRun()
{
    m_firstRun = true;
    ui->applyButton->hide();
    ui->closeButton->hide();
    ui->showNodesButton->hide();
    ui->nodeList->show();
}

void SelectMasterDialog::setResignWait(int milliseconds)
{
    m_resignWait = milliseconds;
}

void SelectMasterDialog::reload()
{
    // The whole list is made anew, so items must not be held across a call. They carry the node
    // id, not the node.
    ui->nodeList->clear();
    m_masterCount = 0;
    NodeFactory* factory = NodeFactory::instance();
    const QSharedPointer<Node> inUse = m_discovery ? m_discovery->master() : QSharedPointer<Node>();
    const QList<QUuid> ids = factory->getAllNodeIds();
    for (const QUuid& id : ids) {
        const QSharedPointer<Node> node = factory->getNode(id);
        if (!node || !node->isConnected() || node->type() == SELECT_MASTER_SOURCE_TYPE)
            continue;
        const bool master = node->hasFlag(SELECT_MASTER_FLAG);
        // Built before it joins the list, so that no itemChanged() fires.
        auto* item = new QListWidgetItem(master ? tr("%1 (master)").arg(node->name()) : node->name());
        // With A in use, B also flagged as master and C neither, A is checked, B partially checked
        // and C unchecked. Partially checked does not count as chosen in onItemChanged().
        if (node == inUse)
            item->setCheckState(Qt::Checked);
        else
            item->setCheckState(master ? Qt::PartiallyChecked : Qt::Unchecked);
        // A player that cannot be designated is listed greyed out and cannot be checked, but still
        // counts below when it is flagged as master.
        if (node->infoData(QStringLiteral("can-be-designated")).toBool())
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        else
            item->setFlags(Qt::NoItemFlags);
        item->setData(Qt::UserRole, id.toString());
        if (master)
            ++m_masterCount;
        ui->nodeList->addItem(item);
    }
    // While a master is in use, each rebuild sets the choice back to it. Without one, m_chosen
    // stays as it was.
    if (m_discovery && m_discovery->haveMaster()) {
        m_chosen = m_discovery->master()->id();
        updateIdentify(m_chosen);
    }
    updateUi();
}

// Moves the identify mode from the previous player to this one. The old player is told first, so
// that the same id given twice ends up on. An id whose node is gone, or a null one, is skipped.
void SelectMasterDialog::updateIdentify(const QUuid& id)
{
    if (const QSharedPointer<Node> previous = selectMasterNode(m_identifying))
        previous->call(QStringLiteral("setIdentifyMode"), {false});
    m_identifying = id;
    if (const QSharedPointer<Node> node = selectMasterNode(id))
        node->call(QStringLiteral("setIdentifyMode"), {true});
}

// Runs for the user's clicks and also for each setCheckState() on a listed item.
void SelectMasterDialog::onItemChanged(QListWidgetItem* item)
{
    const QUuid id = selectMasterItemId(item);
    if (!selectMasterNode(id)) {
        qWarning() << "node has gone";
        return;
    }
    const bool checked = item->checkState() == Qt::Checked;
    // Checked and chosen agree for changes made by updateItemsCheckState(), which ends the
    // recursion. They differ when the user checks another player, or unchecks the chosen one.
    const bool same = id == m_chosen;
    if (checked == same)
        return;
    // Must be stored before the items are updated, or the nested calls would take the old choice
    // for a new one. When the chosen item was unchecked, the choice stays and the update checks it
    // again, as a radio button would.
    if (checked) {
        m_chosen = id;
        updateIdentify(m_chosen);
    }
    updateItemsCheckState();
    updateUi();
}

void SelectMasterDialog::updateItemsCheckState()
{
    for (int row = 0; row < ui->nodeList->count(); ++row) {
        QListWidgetItem* item = ui->nodeList->item(row);
        const QUuid id = selectMasterItemId(item);
        const QSharedPointer<Node> node = selectMasterNode(id);
        if (id == m_chosen) {
            if (item->checkState() == Qt::Checked)
                continue;
            item->setCheckState(Qt::Checked);
            if (node)
                node->call(QStringLiteral("setIdentifyMode"), {true});
        } else if (item->checkState() == Qt::Checked) {
            // Only full checks are cleared, so the partial mark of another flagged master is left
            // alone.
            item->setCheckState(Qt::Unchecked);
            if (node)
                node->call(QStringLiteral("setIdentifyMode"), {false});
        }
    }
}

// With A in use and B also known as a master, choosing A is still a change, because B has to
// resign. With A the only master it is none. With no choice and no master both nodes are null,
// which is no change either.
bool SelectMasterDialog::changesToApply() const
{
    const QList<QSharedPointer<Node>> masters = knownMasterNodes();
    for (const QSharedPointer<Node>& node : masters) {
        if (node->id() != m_chosen)
            return true;
    }
    const QSharedPointer<Node> inUse = m_discovery ? m_discovery->master() : QSharedPointer<Node>();
    return inUse != selectMasterNode(m_chosen);
}

bool SelectMasterDialog::apply()
{
    const QSharedPointer<Node> chosen = selectMasterNode(m_chosen);
    if (!chosen) {
        qWarning() << "node to be designated is gone";
        return false;
    }
    // A player already flagged as master is confirmed without the question, for instance when only
    // a second master has to resign.
    if (!chosen->hasFlag(SELECT_MASTER_FLAG)) {
        const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(
            QMessageBox::Warning, this, tr("Warning"),
            tr("Are you sure you want to select a new master?\n \nIf you select a new master your "
               "libraries, playlists, saved radio stations and user login deatails will be "
               "cleared from the system."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return false;
    }
    ui->closeButton->setEnabled(false);
    // Kept apart from m_chosen because a reload() during the wait can set m_chosen back to the
    // master still in use.
    m_pending = m_chosen;
    bool resigned = false;
    const QList<QSharedPointer<Node>> masters = knownMasterNodes();
    for (const QSharedPointer<Node>& node : masters) {
        if (node->id() == m_chosen)
            continue;
        node->call(QStringLiteral("setDesignatedAsMaster"), {false});
        resigned = true;
    }
    updateUi();
    // Without a resignation there is nothing to wait for, but the slot still runs from the event
    // loop: apply() returns true before didSetMaster() is emitted, and true means started, not
    // finished.
    QTimer::singleShot(resigned ? m_resignWait : 0, this, &SelectMasterDialog::onDesignateNew);
    return true;
}

void SelectMasterDialog::onDesignateNew()
{
    // Looked up again, since the player may have left the network during the wait.
    const QSharedPointer<Node> node = selectMasterNode(m_pending);
    if (node) {
        const QSharedPointer<Node> inUse = m_discovery ? m_discovery->master() : QSharedPointer<Node>();
        if (node != inUse)
            node->call(QStringLiteral("setDesignatedAsMaster"), {true});
    } else {
        qWarning() << "onDesignateNew"
                   << "node to be designated is gone";
    }
    // Cleared before updateUi(), which takes a non-null id as a change under way and would keep
    // the controls hidden.
    m_pending = QUuid();
    updateUi();
    reload();
    // The colours and the signal come after reload(), whose updateUi() sets colours, visibility
    // and enabled states of the same buttons and would undo them.
    setButtonColor(ui->closeButton, QStringLiteral("blue"));
    setButtonColor(ui->applyButton, 0);
    emit didSetMaster(true);
}

// Derives every state from m_pending, m_masterCount, m_firstRun and whether the list is shown, so
// it can be called at any time. Exactly one flagged master counts as correct; none or several do
// not.
void SelectMasterDialog::updateUi()
{
    const bool pending = !m_pending.isNull();
    const int entries = ui->nodeList->count();
    ui->systemStateLabel->setText(
        m_stateTemplate.arg(m_masterCount == 1 ? tr("correctly") : tr("incorrectly")));
    ui->systemStateLabel->setVisible(!pending);
    ui->descriptionLabel->setVisible(!pending);
    ui->instructionLabel->setVisible(!pending && m_masterCount != 1);
    // Nothing here shows the list again, so after the change the button that opens it is offered
    // instead.
    if (pending)
        ui->nodeList->hide();
    // Whether the list is meant to show, also while the page is not on the
    // screen.
    const bool listShown = !ui->nodeList->isHidden();
    ui->applyButton->setVisible(!pending && listShown && !m_firstRun);
    ui->applyButton->setEnabled(!pending);
    // Each arg() fills the lowest-numbered marker left: first the number of listed players, then
    // that of the masters.
    ui->promptText->setText(m_promptTemplate.arg(entries).arg(m_masterCount));
    ui->promptText->setVisible(!pending);
    ui->pleaseWait->setVisible(pending);
    ui->showNodesButton->setVisible(!pending && !listShown);
    ui->showNodesButton->setEnabled(!pending);
    ui->closeButton->setVisible(!pending && !m_firstRun);
    // With three players listed and two flagged, Close stays disabled until one has resigned. With
    // one or no master it is enabled.
    ui->closeButton->setEnabled(!pending && !(entries > 0 && m_masterCount > 1));

    const bool one = m_masterCount == 1;
    setButtonColor(ui->closeButton, one ? QStringLiteral("light") : QStringLiteral("dark"));
    setButtonColor(ui->showNodesButton, one ? QStringLiteral("dark") : QStringLiteral("light"));
    setButtonColor(ui->applyButton, one ? QStringLiteral("dark") : QStringLiteral("light"));
    emit canApplyChanges();
}

// The style sheet's rules on "color" follow the property only once the
// button is polished again.
void SelectMasterDialog::setButtonColor(QWidget* button, const QVariant& color)
{
    button->setProperty("color", color);
    button->style()->unpolish(button);
    button->style()->polish(button);
}
