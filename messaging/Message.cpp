/*
 * Builds a message as a variant map, posts it to the master and, for a style that awaits an
 * answer, stays subscribed until an answer, a time-out or cancel() ends it. The map must be
 * complete before send(), which posts it as it then stands. m_done lets only the first outcome
 * through. Objects end in deleteLater(), so they must be created with new.
 */
#include "Message.h"

#include "Application.h"
#include "Node.h"

#include <QDebug>

namespace {

// Seconds a notice stays with the master when the sender names no time-out.
const int DEFAULT_NOTICE_TIMEOUT = 1800;

}

Message::Message()
    : QObject(nullptr)
{
}

Message::~Message() = default;

// Call this before setPriority() and setErrorCode(), since it writes defaults over both values.
void Message::initWithStyle(Message::Style style, QString subject, QString body)
{
    m_data.insert(QStringLiteral("style"), int(style));
    m_data.insert(QStringLiteral("subject"), subject);
    m_data.insert(QStringLiteral("body"), body);
    m_data.insert(QStringLiteral("origin"), Application::id().toString());
    m_data.insert(QStringLiteral("priority"), int(PRIORITY_NORMAL));
    m_data.insert(QStringLiteral("code"), int(ERROR_CODE_OK));
}

void Message::setErrorCode(ErrorCode code)
{
    m_data.insert(QStringLiteral("code"), int(code));
}

void Message::setPriority(Message::Priority p)
{
    m_data.insert(QStringLiteral("priority"), int(p));
}

void Message::setUser(int user)
{
    m_data.insert(QStringLiteral("user"), user);
}

void Message::addChoice(QString name, QString tag, bool isDefault)
{
    QVariantMap choice;
    choice.insert(QStringLiteral("name"), name);
    choice.insert(QStringLiteral("tag"), tag);
    if (isDefault)
        choice.insert(QStringLiteral("default"), true);
    // The map hands out a copy, so the list is extended and stored back. The first choice starts
    // from an empty list.
    QVariantList choices = m_data.value(QStringLiteral("choices")).toList();
    choices.append(choice);
    m_data.insert(QStringLiteral("choices"), choices);
}

void Message::setData(QString key, QVariant value)
{
    QVariantMap payload = m_data.value(QStringLiteral("payload")).toMap();
    payload.insert(key, value);
    m_data.insert(QStringLiteral("payload"), payload);
}

void Message::send(QSharedPointer<Node> master, int timeout)
{
    if (!master) {
        qWarning() << "message::send; master is NULL, discarding";
        m_done = true;
        // Emitted from within send(), so listeners must be connected beforehand. The parameter
        // hides the signal's name, hence "this->".
        emit this->timeout();
        deleteLater();
        return;
    }
    m_master = master;
    m_uuid = QUuid::createUuid();
    m_data.insert(QStringLiteral("uuid"), m_uuid.toString());
    const int style = m_data.value(QStringLiteral("style")).toInt();
    // With 60 any style carries 60; with the default -1 a notice carries 1800 and a question no
    // time-out entry. A notice sent with 0 has none either.
    if (timeout > 0)
        m_data.insert(QStringLiteral("timeout"), timeout);
    else if (style == 0 && timeout == -1)
        m_data.insert(QStringLiteral("timeout"), DEFAULT_NOTICE_TIMEOUT);
    m_master->call(QStringLiteral("postMessage"), QVariantList {m_data});
    if (style != 0) {
        m_master->addSubscriber(this);
        m_subscribed = true;
    } else {
        deleteLater();
    }
}

// Emits neither signal. A message not yet sent has no master to tell and is just deleted.
void Message::cancel()
{
    if (m_done)
        return;
    if (m_master)
        m_master->call(QStringLiteral("cancelMessage"), QVariantList {m_uuid.toString()});
    m_done = true;
    finish();
}

void Message::finish()
{
    if (m_subscribed && m_master) {
        m_master->removeSubscriber(this);
        m_subscribed = false;
    }
    deleteLater();
}

// Invoked by notification name through the subscription, so the slot's name must stay as it is.
// Answers to other messages arrive here too and are told apart by uuid.
void Message::messageAccepted(QString uuid, QString v)
{
    if (m_done || uuid != m_uuid.toString())
        return;
    // Set before the signal, so a handler that calls cancel() returns at once instead of
    // cancelling an answered message.
    m_done = true;
    emit response(v);
    finish();
}

void Message::messageTimeout(QString uuid)
{
    if (m_done || uuid != m_uuid.toString())
        return;
    qWarning() << "message timed out" << m_data;
    m_done = true;
    emit timeout();
    finish();
}
