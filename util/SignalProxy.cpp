#include "SignalProxy.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

void proxySignals(QObject* source, QObject* target)
{
    const QMetaObject* from = source->metaObject();
    const QMetaObject* to = target->metaObject();
    for (int i = 0; i < from->methodCount(); ++i) {
        const QMetaMethod method = from->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        const QByteArray signature = method.methodSignature();
        // Qt 5 added objectNameChanged to every object; forwarding it would
        // rename the target along with the source.
        if (signature == "objectNameChanged(QString)")
            continue;
        const int index = to->indexOfMethod(signature.constData());
        if (index < 0)
            continue;
        QObject::connect(source, method, target, to->method(index), Qt::AutoConnection);
    }
}
