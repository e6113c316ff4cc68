// Fuzz entry point of the inbox: any bytes, read as JSON, taken as the
// master's answer to "getMessages"; then every held message is read and
// answered (there is no master, so nothing is sent).
#include "ClientMessage.h"
#include "JSON.h"
#include "MessageInbox.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    Q_UNUSED(installed);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QVariant value = JSON::JSONToVariant(QString::fromUtf8(bytes));
    MessageInbox inbox;
    inbox.postLocalMessage(ClientMessage::createInfoNotice("local", "kept"));
    QMetaObject::invokeMethod(&inbox, "gotMessages", Qt::DirectConnection, Q_ARG(QVariant, value));
    QMetaObject::invokeMethod(&inbox, "gotMessages", Qt::DirectConnection, Q_ARG(QVariant, value));
    for (const ClientMessagePtr& message : inbox.messages()) {
        message->stamp();
        message->code();
        message->style();
        message->priority();
        message->data(QStringLiteral("track"), 0);
        message->tagForChoice(message->choiceNames().value(0));
        message->choiceTags();
        inbox.accept(message->uuid(), QStringLiteral("yes"));
    }
    return 0;
}
