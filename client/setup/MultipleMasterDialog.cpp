/*
 * Warns about several masters and carries out the user's choice through the master nodes and the
 * selectMaster action. The constructor notes the ids of the masters known at that moment; later a
 * node with one of these ids, or a master found or lost by discovery, closes the dialog. Since
 * closing deletes it, m_instance lets haveInstance tell whether one still exists.
 */
#include "MultipleMasterDialog.h"

#include "ActionManager.h"
#include "Discovery.h"
#include "KnownMasters.h"
#include "Node.h"
#include "NodeFactory.h"
#include "Ui_MultipleMasterDialog.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QPushButton>

MultipleMasterDialog* MultipleMasterDialog::m_instance = nullptr;

MultipleMasterDialog::MultipleMasterDialog(Discovery* discovery, QWidget* parent)
    : ToplevelDialog(parent)
    , ui(new Ui_MultipleMasterDialog)
    , m_discovery(discovery)
{
    setWindowTitle(tr("Attention!"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(400, 240);

    NodeFactory* factory = NodeFactory::instance();
    if (discovery) {
        connect(discovery, &Discovery::foundMaster, this, &MultipleMasterDialog::onFoundMaster);
        connect(discovery, &Discovery::lostMaster, this, &MultipleMasterDialog::onLostMaster);
    }
    connect(factory, &NodeFactory::foundNode, this, &MultipleMasterDialog::onFoundNode);

    auto* page = new QWidget;
    ui->setupUi(page);
    const QString name = discovery ? discovery->lastMasterName() : QString();
    ui->promptBody->setText(ui->promptBody->text().arg(name));
    setCentralWidget(page);

    const QList<QSharedPointer<Node>> masters = knownMasterNodes();
    for (const QSharedPointer<Node>& node : masters) {
        m_masters.append(node->id());
        qWarning() << "MultipleMasterDialog: found master with name " << node->name();
    }

    connect(ui->noButton, &QPushButton::clicked, this, &MultipleMasterDialog::onNo);
    connect(ui->yesButton, &QPushButton::clicked, this, &MultipleMasterDialog::onYes);
    m_instance = this;
}

MultipleMasterDialog::~MultipleMasterDialog()
{
    // If a dialog made later has taken over m_instance, the end of the older one must not clear
    // it.
    if (m_instance == this)
        m_instance = nullptr;
}

bool MultipleMasterDialog::haveInstance()
{
    return m_instance != nullptr;
}

void MultipleMasterDialog::onYes()
{
    const QSharedPointer<Node> inUse = m_discovery ? m_discovery->master() : QSharedPointer<Node>();
    const QList<QSharedPointer<Node>> masters = knownMasterNodes();
    for (const QSharedPointer<Node>& node : masters) {
        if (node != inUse)
            node->call(QStringLiteral("setDesignatedAsMaster"), {false});
    }
    close();
}

void MultipleMasterDialog::onNo()
{
    // Qt defers the deletion that follows close(), so this slot can still run on; the modal dialog
    // is closed before the selection opens.
    close();
    if (QAction* action = ActionManager::instance()->get(QStringLiteral("selectMaster")))
        action->activate(QAction::Trigger);
}

void MultipleMasterDialog::onFoundMaster()
{
    // The dialog lives on until the deferred deletion, so a node found meanwhile could otherwise
    // close it again.
    disconnect(NodeFactory::instance(), &NodeFactory::foundNode, this, &MultipleMasterDialog::onFoundNode);
    close();
}

void MultipleMasterDialog::onLostMaster()
{
    close();
}

// Nodes that weren't known masters when the dialog was made are ignored.
void MultipleMasterDialog::onFoundNode(QUuid node)
{
    if (m_masters.contains(node))
        close();
}
