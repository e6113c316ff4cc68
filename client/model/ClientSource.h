#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVariant>

class Node;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the artwork of one music source: asks the master which node
// serves the source, then GETs the source's paths from that node one after
// another.
class ClientSource : public QObject
{
    Q_OBJECT
public:
    ClientSource(int sourceId, QSharedPointer<Node> master);
    ~ClientSource() override;

    void requestImage(QString path);
    void requestNextImage();

    int sourceId() const { return m_sourceId; }
    QUuid nodeUuid() const { return m_nodeUuid; }
    QSharedPointer<Node> node() const { return m_node; }
    // Whether the path waits in the queue or is being fetched.
    bool isPending(const QString& path) const
    {
        return m_pending.contains(path) || m_queued.contains(path);
    }

signals:
    void imageLoaded(QString id, QPixmap img);

public slots:
    void lookupNode();
    void gotNodeForSource(QVariant r);

private slots:
    void nodeDisconnected();
    void connectToSource();
    void onFoundNode(QUuid uuid);
    void onGetFinished();

private:
    QSharedPointer<Node> m_node;
    QSharedPointer<Node> m_master;
    QUuid m_nodeUuid;
    int m_sourceId;
    QSet<QString> m_pending;
    QList<QString> m_queue;
    // The paths of the queue: a list painted while its covers wait asks
    // for each of them on every paint, and the queue of a source whose node
    // is not known yet grows to thousands of paths.
    QSet<QString> m_queued;
    QNetworkAccessManager* m_network;
    // The replies in flight, aborted when the fetcher goes.
    QSet<QNetworkReply*> m_replies;
};
