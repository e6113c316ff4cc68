/*
 * Implements what node types share: reading the revision out of softwareVersion(), delivering
 * answers to callback slots, and timing a synchronousCall() that blocks the calling thread.
 */
#include "Node.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>

namespace {

// A synchronous call longer than this is worth a line in the log: on the
// main thread, everything the user sees waits for it.
const int LONG_WAIT_MS = 500;

}

Node::Node(QObject* parent)
    : QObject(parent)
{
}

Node::~Node() = default;

int Node::softwareRevision() const
{
    // "3.1.2042" gives 2042, while "3.1" and "3.1.12b" both give 0.
    const QStringList parts = softwareVersion().split(QLatin1Char('.'));
    if (parts.size() < 3)
        return 0;
    bool ok = false;
    const int revision = parts.at(2).toInt(&ok, 10);
    return ok ? revision : 0;
}

// Hides QObject::disconnect, which must therefore be called by its qualified name.
void Node::disconnect()
{
}

bool Node::invokeCallback(QObject* receiver, const char* slot, const QVariant& userData,
                          const QVariant& result)
{
    if (!receiver || !slot)
        return false;
    if (userData.isValid()) {
        // A receiver in another thread gets the call queued, so true then means posted, not run.
        // The slot must take QVariant parameters, or the lookup fails.
        return QMetaObject::invokeMethod(receiver, slot, Qt::AutoConnection,
                                         Q_ARG(QVariant, userData), Q_ARG(QVariant, result));
    }
    return QMetaObject::invokeMethod(receiver, slot, Qt::AutoConnection, Q_ARG(QVariant, result));
}

QVariant Node::timedSynchronousCall(const char* what, const QString& method)
{
    QElapsedTimer waited;
    waited.start();
    const QVariant result = synchronousCall(method, QVariantList());
    if (waited.elapsed() > LONG_WAIT_MS)
        qWarning() << what << method << "kept this thread waiting for" << waited.elapsed() << "ms";
    return result;
}
