/*
 * Keeps a message as the map it came in and reads each field from it on demand, so a missing key
 * gives an empty text, zero, false or an invalid date. Texts are cut once, on the way in: the
 * constructor passes the map through withBoundedTexts, and createNotice builds its own map for
 * that same constructor. Names and tags of the choices are read from one list in the same order,
 * and tagForChoice leads from a name back to its tag.
 */
#include "ClientMessage.h"

#include "Application.h"
#include "DeviceText.h"

#include <QUuid>

namespace {

const QString UUID_KEY = QStringLiteral("uuid");
const QString ORIGIN_KEY = QStringLiteral("origin");
const QString SUBJECT_KEY = QStringLiteral("subject");
const QString BODY_KEY = QStringLiteral("body");
const QString CODE_KEY = QStringLiteral("code");
const QString STYLE_KEY = QStringLiteral("style");
const QString STAMP_KEY = QStringLiteral("stamp");
const QString PRIORITY_KEY = QStringLiteral("priority");
const QString CHOICES_KEY = QStringLiteral("choices");
const QString LOCAL_KEY = QStringLiteral("local");
const QString PAYLOAD_KEY = QStringLiteral("payload");
const QString NAME_KEY = QStringLiteral("name");
const QString TAG_KEY = QStringLiteral("tag");

// The message with the texts it shows cut to their bounds: subject, body and
// the names of the choices. Tags go back to the master and stay whole.
QVariantMap withBoundedTexts(QVariantMap map)
{
    // Writes through the reference into the map. A value that is no string is left as it is, not
    // converted.
    const auto cutText = [](QVariant& value, QString (*bound)(const QString&)) {
        if (value.userType() == QMetaType::QString)
            value = bound(value.toString());
    };
    // Looked up with find, since operator[] would add an empty entry for a key the message lacks.
    auto subject = map.find(SUBJECT_KEY);
    if (subject != map.end())
        cutText(subject.value(), DeviceText::name);
    auto body = map.find(BODY_KEY);
    if (body != map.end())
        cutText(body.value(), DeviceText::body);
    auto choices = map.find(CHOICES_KEY);
    // A list of another type, such as a string list, is left untouched.
    if (choices != map.end() && choices.value().userType() == QMetaType::QVariantList) {
        QVariantList list = choices.value().toList();
        for (QVariant& choice : list) {
            if (choice.userType() != QMetaType::QVariantMap)
                continue;
            // toMap returns a copy, so the cut name must be put back into the choice, and the list
            // back into the map, or the cut would be lost.
            QVariantMap entry = choice.toMap();
            auto name = entry.find(NAME_KEY);
            if (name != entry.end()) {
                cutText(name.value(), DeviceText::name);
                choice = entry;
            }
        }
        choices.value() = list;
    }
    return map;
}

}

ClientMessage::ClientMessage(const QVariantMap& map)
    : m_messageMap(withBoundedTexts(map))
{
}

ClientMessage::~ClientMessage() = default;

QString ClientMessage::uuid() const
{
    return m_messageMap.value(UUID_KEY).toString();
}

QString ClientMessage::origin() const
{
    return m_messageMap.value(ORIGIN_KEY).toString();
}

QString ClientMessage::subject() const
{
    return m_messageMap.value(SUBJECT_KEY).toString();
}

QString ClientMessage::body() const
{
    return m_messageMap.value(BODY_KEY).toString();
}

int ClientMessage::code() const
{
    return m_messageMap.value(CODE_KEY).toInt();
}

int ClientMessage::style() const
{
    return m_messageMap.value(STYLE_KEY).toInt();
}

QDateTime ClientMessage::stamp() const
{
    // Must read the same format createNotice writes. It holds whole seconds, so milliseconds are
    // lost, and a text that does not parse gives an invalid date.
    return QDateTime::fromString(m_messageMap.value(STAMP_KEY).toString(), Qt::TextDate);
}

int ClientMessage::priority() const
{
    return m_messageMap.value(PRIORITY_KEY).toInt();
}

bool ClientMessage::isLocal() const
{
    return m_messageMap.value(LOCAL_KEY).toBool();
}

void ClientMessage::setLocal()
{
    // Changes the shared object, so each holder of the pointer sees it, and messageMap then
    // carries the mark too.
    m_messageMap.insert(LOCAL_KEY, true);
}

// def stands in only for an absent key or payload: a key present with a null value returns that
// null. A payload that is no map reads as an empty one and also gives def.
QVariant ClientMessage::data(const QString& key, const QVariant& def) const
{
    if (!m_messageMap.contains(PAYLOAD_KEY))
        return def;
    const QVariantMap payload = m_messageMap.value(PAYLOAD_KEY).toMap();
    return payload.contains(key) ? payload.value(key) : def;
}

QVariantList ClientMessage::choices() const
{
    return m_messageMap.value(CHOICES_KEY).toList();
}

// An entry that is no map, or has no name, yields an empty string instead of being skipped, so
// that index i here and in choiceTags means the same choice.
QStringList ClientMessage::choiceNames() const
{
    QStringList names;
    for (const QVariant& choice : choices())
        names.append(choice.toMap().value(NAME_KEY).toString());
    return names;
}

QStringList ClientMessage::choiceTags() const
{
    QStringList tags;
    for (const QVariant& choice : choices())
        tags.append(choice.toMap().value(TAG_KEY).toString());
    return tags;
}

// Compares with the names as cut by the constructor, so pass one from choiceNames; an overlong
// original name would not be found. Where two names are equal after the cut, the first one's tag
// is returned.
QString ClientMessage::tagForChoice(const QString& choice) const
{
    for (const QVariant& entry : choices()) {
        const QVariantMap map = entry.toMap();
        if (map.value(NAME_KEY) == QVariant(choice))
            return map.value(TAG_KEY).toString();
    }
    qWarning() << "tagForChoice: unknown choice:" << choice;
    return QString();
}

// Fills in what a received message would bring: a fresh uuid, the current time and this
// application's id as origin. It sets no local mark, so isLocal is false until setLocal is called.
// Information notices use priority 0, critical ones 2.
ClientMessagePtr ClientMessage::createNotice(
    const QString& subject, const QString& body, int priority)
{
    QVariantMap map;
    map.insert(STYLE_KEY, 0);
    map.insert(PRIORITY_KEY, priority);
    map.insert(BODY_KEY, body);
    map.insert(SUBJECT_KEY, subject);
    map.insert(UUID_KEY, QUuid::createUuid().toString());
    map.insert(STAMP_KEY, QDateTime::currentDateTime().toString(Qt::TextDate));
    map.insert(ORIGIN_KEY, Application::id().toString());
    return ClientMessagePtr(new ClientMessage(map));
}

ClientMessagePtr ClientMessage::createInfoNotice(const QString& subject, const QString& body)
{
    return createNotice(subject, body, 0);
}

ClientMessagePtr ClientMessage::createCriticalNotice(const QString& subject, const QString& body)
{
    return createNotice(subject, body, 2);
}

bool operator==(const ClientMessage& a, const ClientMessage& b)
{
    // Other fields do not count, so two messages without a uuid are equal as well.
    return a.uuid() == b.uuid();
}

bool operator!=(const ClientMessage& a, const ClientMessage& b)
{
    return !(a == b);
}

QDebug& operator<<(QDebug& debug, const ClientMessage& message)
{
    // Restores the caller's spacing and quoting on return; without it the settings below would
    // leak into whatever is streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "ClientMessage @" << static_cast<const void*>(&message) << "\n";
    debug << "         uuid: \"" << message.uuid() << "\"\n";
    debug << "       origin: \"" << message.origin() << "\"\n";
    debug << "      subject: \"" << message.subject() << "\"\n";
    debug << "         body: \"" << message.body() << "\"\n";
    debug << " choice names: " << message.choiceNames().join(QStringLiteral(", ")) << "\n";
    debug << "  choice tags: " << message.choiceTags().join(QStringLiteral(", ")) << "\n";
    return debug;
}
