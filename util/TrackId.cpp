/*
 * Splits a track id text into protocol and id, and joins them again with a colon. Text without a
 * usable protocol must be a number and becomes an internal id; text that fits neither form leaves
 * both parts empty, which isValid() reports as false.
 */
#include "TrackId.h"

namespace {
const QString INTERNAL = QStringLiteral("internal");
const QString SEP = QStringLiteral(":");
}

TrackId::TrackId() = default;

TrackId::TrackId(const QString& text, bool isRadio)
{
    if (text.isEmpty())
        return;
    const int colon = text.indexOf(SEP);
    // Only the first colon splits, so the id may contain more of them. A text starting with a
    // colon goes on to the number test and fails there.
    if (colon >= 1) {
        m_protocol = text.left(colon);
        m_id = text.mid(colon + SEP.length());
        m_isRadio = isRadio;
        return;
    }
    bool ok = false;
    text.toInt(&ok, 10);
    if (!ok) {
        qWarning() << "TrackId::CTOR: id is malformed:" << text;
        return;
    }
    m_protocol = INTERNAL;
    // The text is kept as written: "042" and "42" are different ids.
    m_id = text;
    m_isRadio = isRadio;
}

TrackId::TrackId(int rowId, bool isRadio)
    : m_protocol(INTERNAL)
    , m_id(QString::number(rowId))
    , m_isRadio(isRadio)
{
}

bool TrackId::isValid() const
{
    return !m_protocol.isEmpty() && !m_id.isEmpty();
}

bool TrackId::isInternal() const
{
    return m_protocol == INTERNAL;
}

QString TrackId::toString() const
{
    return m_protocol + SEP + m_id;
}

int TrackId::toInternal() const
{
    if (m_protocol.isEmpty() || m_id.isEmpty())
        return -1;
    bool ok = false;
    const int rowId = m_id.toInt(&ok, 10);
    if (ok)
        return rowId;
    qWarning() << "TrackId::toInternal: this doesn't look like an internal ID:" << m_id;
    return 0;
}

bool TrackId::operator==(const TrackId& other) const
{
    return m_protocol == other.m_protocol && m_id == other.m_id;
}

bool TrackId::operator!=(const TrackId& other) const
{
    return !(*this == other);
}

QDebug operator<<(QDebug debug, const TrackId& trackId)
{
    debug << "trackId:" << trackId.toString();
    return debug;
}
