/*
 * Presents one line input of a player, with texts taken from the owning node's input list. The
 * constructor finds the node, requests the list and subscribes; the answer comes later in
 * gotInputs(), which keeps the matching entry and emits changed(). If the node cannot be resolved,
 * m_node stays null and nothing is requested.
 */
#include "LineInInfo.h"

#include "DeviceText.h"
#include "Node.h"
#include "NodeFactory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUuid>

const QString LineInInfo::ARTWORK = QStringLiteral(":/icons/linein-artwork");

LineInInfo::LineInInfo(const QVariantMap& report)
    : PlaybackInfo(TrackId())
    , m_inputNodeId(report.value(QStringLiteral("input-node")).toString())
    , m_inputId(report.value(QStringLiteral("input")).toString())
{
    m_node = NodeFactory::instance()->getNode(QUuid(m_inputNodeId));
    if (!m_node) {
        qWarning() << "LineInInfo"
                   << "couldn't resolve a node " << m_inputNodeId;
        return;
    }
    refresh();
    m_node->addSubscriber(this);
}

LineInInfo::~LineInInfo()
{
    // The node is shared and can outlive this object, so the subscription must end here.
    if (m_node)
        m_node->removeSubscriber(this);
}

// Needs a resolved node, as m_node is used unchecked. The slot is named by a string, so the
// compiler will not notice if gotInputs() is renamed.
void LineInInfo::refresh()
{
    m_node->callWithCallback(QStringLiteral("listInputs"), QVariantList(), this, "gotInputs",
                             QVariant());
}

void LineInInfo::gotInputs(QVariant list)
{
    const QVariantList inputs = list.toList();
    for (const QVariant& entry : inputs) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")) == QVariant(m_inputId)) {
            m_input = DeviceText::names(map);
            break;
        }
    }
    emit changed();
}

void LineInInfo::inputSourcesChanged(QString)
{
    refresh();
}

QString LineInInfo::title() const
{
    const int type = m_input.value(QStringLiteral("type")).toInt();
    if (type == 1)
        return QCoreApplication::translate("LineInInfo", "Front Line Input");
    if (type == 0)
        return QCoreApplication::translate("LineInInfo", "Rear Line Input");
    qWarning() << "unrecognized input type:" << m_input.value(QStringLiteral("type"));
    return QCoreApplication::translate("LineInInfo", "<Unknown>");
}

QString LineInInfo::subtitle() const
{
    return m_node ? m_node->name() : QString(QLatin1String(""));
}

QString LineInInfo::supertitle() const
{
    return m_input.value(QStringLiteral("name")).toString();
}

QPixmap LineInInfo::artwork() const
{
    return QPixmap(ARTWORK);
}

bool LineInInfo::isCurrent(QVariant report) const
{
    const QVariantMap map = report.toMap();
    // Compares the ids kept by the constructor, so it works before the input list has arrived.
    return map.value(QStringLiteral("is-input")).toBool()
        && map.value(QStringLiteral("input-node")) == QVariant(m_inputNodeId)
        && map.value(QStringLiteral("input")) == QVariant(m_inputId);
}
