// Fuzz entry point of the DIDL-Lite reader: any Result text a media server
// sends, read into objects of a directory without a service, must neither
// crash nor leak.
#include "FuzzSupport.h"
#include "UPnPCDContainer.h"
#include "UPnPCDItem.h"
#include "UPnPContentDirectory.h"
#include "UPnPService.h"

#include <QCoreApplication>
#include <QDomDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    const QString text
        = QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    UPnPContentDirectory directory(nullptr);
    UPnPCDContainer* root = new UPnPCDContainer(&directory, QStringLiteral("0"));
    const QDomElement didl = UPnPCDObject::parseDIDL(text).documentElement();
    for (QDomElement e = didl.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        UPnPCDObject* object = UPnPCDObject::createObjectForElement(root, &directory, e);
        if (auto* item = qobject_cast<UPnPCDItem*>(object))
            item->url();
        if (object)
            object->metadata(QStringLiteral("duration"));
    }
    return 0;
}
