/*
 * Queues the paths wanted from one source and fetches them over HTTP from the node that serves it.
 * The node is found in two steps: the master names its uuid, then NodeFactory supplies the node,
 * at once or later through foundNode. Until then paths wait in the queue; afterwards each finished
 * reply, good or bad, starts the next one. Losing the node keeps the queue but forgets the uuid,
 * so that lookupNode can start over.
 */
#include "ClientSource.h"

#include "ArtworkDownload.h"
#include "NetworkUtils.h"
#include "Node.h"
#include "NodeFactory.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

ClientSource::ClientSource(int sourceId, QSharedPointer<Node> master)
    : m_master(master)
    , m_sourceId(sourceId)
    , m_network(getCachedNetAccess())
{
    lookupNode();
}

ClientSource::~ClientSource()
{
    // A reply left running would finish later into nothing and stay
    // allocated until the network manager goes.
    for (QNetworkReply* reply : qAsConst(m_replies))
        ArtworkDownload::discard(reply, this);
    m_replies.clear();
}

void ClientSource::requestImage(QString path)
{
    if (m_queued.contains(path) || m_pending.contains(path))
        return;
    // Read before the append. A queue that already held paths is waiting for the node or for a
    // running reply, and either will start it.
    const bool wasEmpty = m_queue.isEmpty();
    m_queue.append(path);
    m_queued.insert(path);
    if (wasEmpty)
        requestNextImage();
}

void ClientSource::requestNextImage()
{
    if (!m_node || m_queue.isEmpty())
        return;
    const QString path = m_queue.takeFirst();
    // Moves from queued to pending in one go, so isPending stays true and the path is not queued
    // twice.
    m_queued.remove(path);
    m_pending.insert(path);
    const QUrl url(QStringLiteral("http://%1:%2/%3")
                       .arg(m_node->address().toString())
                       .arg(m_node->httpPort())
                       .arg(path));
    QNetworkReply* reply = ArtworkDownload::get(m_network, url, path);
    m_replies.insert(reply);
    // The manager may go first (at the end of the application): its replies
    // go with it.
    connect(reply, &QObject::destroyed, this, [this, reply] { m_replies.remove(reply); });
    connect(reply, &QNetworkReply::finished, this, &ClientSource::onGetFinished);
}

void ClientSource::onGetFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || !m_replies.remove(reply))
        return;
    const QString path = reply->property("imageId").toString();
    m_pending.remove(path);
    const QString limit = ArtworkDownload::limitReached(reply);
    // A failed GET emits nothing, while data that cannot be decoded emits a null pixmap. Either
    // way the path is no longer pending and may be asked for again.
    if (reply->error() != QNetworkReply::NoError || !limit.isEmpty()) {
        qWarning() << "error loading image from:" << reply->url()
                   << (limit.isEmpty() ? reply->errorString() : limit);
    } else {
        const QPixmap pixmap = ArtworkDownload::decode(reply->readAll());
        if (pixmap.isNull())
            qWarning() << "failed to load image data from:" << reply->url();
        emit imageLoaded(path, pixmap);
    }
    reply->deleteLater();
    requestNextImage();
}

void ClientSource::lookupNode()
{
    // A known uuid means the lookup is done, so repeated calls cost nothing.
    if (!m_nodeUuid.isNull() || !m_master)
        return;
    // The slot is named as text, so the compiler does not notice when it is renamed.
    m_master->callWithCallback(QStringLiteral("nodeForSourceId"), QVariantList {m_sourceId}, this,
                               "gotNodeForSource", QVariant());
}

void ClientSource::gotNodeForSource(QVariant r)
{
    const QString text = r.toString();
    // An empty answer leaves the uuid null, so a later lookupNode asks again.
    if (text.isEmpty())
        return;
    m_nodeUuid = QUuid(text);
    if (!m_nodeUuid.isNull())
        connectToSource();
}

// Runs again from onFoundNode when the node was not there the first time; the unique connections
// keep a second run from doubling the slots.
void ClientSource::connectToSource()
{
    m_node = NodeFactory::instance()->getNode(m_nodeUuid);
    if (m_node) {
        disconnect(NodeFactory::instance(), &NodeFactory::foundNode, this,
                   &ClientSource::onFoundNode);
        connect(m_node.data(), &Node::disconnected, this, &ClientSource::nodeDisconnected,
                Qt::UniqueConnection);
        if (!m_node->hasFlag(QStringLiteral("pellor")))
            requestNextImage();
        return;
    }
    qWarning() << "ClientSource::connectToSource: couldn't find" << m_nodeUuid.toString();
    connect(NodeFactory::instance(), &NodeFactory::foundNode, this, &ClientSource::onFoundNode,
            Qt::UniqueConnection);
}

void ClientSource::onFoundNode(QUuid uuid)
{
    if (!m_nodeUuid.isNull() && uuid == m_nodeUuid)
        connectToSource();
}

void ClientSource::nodeDisconnected()
{
    if (m_node)
        disconnect(m_node.data(), nullptr, this, nullptr);
    m_node.reset();
    // A null uuid opens lookupNode again; the next sourcesChanged of the cache then asks the
    // master anew.
    m_nodeUuid = QUuid();
}
