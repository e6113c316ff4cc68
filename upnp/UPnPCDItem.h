#pragma once

#include "UPnPCDObject.h"

#include <QUrl>

// A ContentDirectory item: a track, a stream, a picture; its first res
// element gives the resource URL, duration, size and protocol information.
class UPnPCDItem : public UPnPCDObject
{
    Q_OBJECT
public:
    UPnPCDItem(UPnPCDContainer* parent, const QString& id);

    bool isItem() const override { return true; }
    bool isContainer() const override { return false; }
    void initFromDIDL(const QDomElement& e) override;

    QUrl url() const;
    void parseProtocolInfo(const QString& text);
};
