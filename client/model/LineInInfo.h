#pragma once

#include "PlaybackInfo.h"

#include <QSharedPointer>
#include <QVariantMap>

class Node;

// A line input of a player: its entry is read from the "listInputs" answer
// of the node that owns it, and read again when that node says its inputs
// changed.
class LineInInfo : public PlaybackInfo
{
    Q_OBJECT
public:
    explicit LineInInfo(const QVariantMap& report);
    ~LineInInfo() override;

    QString title() const override;
    QString subtitle() const override;
    QString supertitle() const override;
    QPixmap artwork() const override;
    bool isCurrent(QVariant report) const override;

    static const QString ARTWORK;

private slots:
    void gotInputs(QVariant list);
    void inputSourcesChanged(QString nodeId);

private:
    void refresh();

    QSharedPointer<Node> m_node;
    QVariantMap m_input;
    QString m_inputNodeId;
    QString m_inputId;
};
