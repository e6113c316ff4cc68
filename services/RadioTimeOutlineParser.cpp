/*
 * Reads an OPML answer in one streaming pass, turning each outline element into a map with a fixed
 * set of keys and collecting status, fault and fault code from the head. parse() clears the
 * previous results, then feeds the reader's tokens to startElement, characters and endElement,
 * which share the m_in flags to know where text belongs. It fails on malformed XML or a
 * non-numeric status; outlines gathered before the failure stay in place.
 */
#include "RadioTimeOutlineParser.h"

#include <QDebug>
#include <QStringList>
#include <QXmlStreamReader>

// The keys each parsed outline holds; attributes outside the list are dropped. Matching is
// case-sensitive, so "URL" does not accept "url".
const QStringList& RadioTimeOutlineParser::outlineKeys()
{
    static const QStringList keys { QStringLiteral("type"), QStringLiteral("text"),
        QStringLiteral("URL"), QStringLiteral("bitrate"), QStringLiteral("reliability"),
        QStringLiteral("guide_id"), QStringLiteral("subtext"), QStringLiteral("genre_id"),
        QStringLiteral("formats"), QStringLiteral("item"), QStringLiteral("image"),
        QStringLiteral("now_playing_id"), QStringLiteral("preset_id") };
    return keys;
}

bool RadioTimeOutlineParser::parse(const QByteArray& data)
{
    // Stays 0 when the answer has no status text, so callers that demand 200 reject it.
    m_status = 0;
    m_inHead = m_inStatus = m_inFault = m_inFaultCode = false;
    m_fault.clear();
    m_faultCode.clear();
    m_statusText.clear();
    m_sawStatusText = false;
    m_outlines.clear();

    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader.qualifiedName().toString(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            if (!endElement(reader.qualifiedName().toString())) {
                qWarning() << "RadioTimeOutlineParser::parse: status is not a number:"
                           << m_statusText;
                return false;
            }
            break;
        case QXmlStreamReader::Characters:
            characters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // atEnd() also turns true after malformed XML, so the error needs its own check.
    if (reader.hasError()) {
        qWarning() << "fatalError" << reader.errorString();
        return false;
    }
    return true;
}

void RadioTimeOutlineParser::startElement(
    const QString& name, const QXmlStreamAttributes& attributes)
{
    if (name == QLatin1String("outline")) {
        QMap<QString, QString> outline;
        // Each key starts with a null string, so an absent attribute reads as empty, and
        // contains() below serves as the filter.
        for (const QString& key : outlineKeys())
            outline.insert(key, QString());
        for (const QXmlStreamAttribute& attribute : attributes) {
            const QString attributeName = attribute.qualifiedName().toString();
            if (outline.contains(attributeName))
                outline[attributeName] = attribute.value().toString();
        }
        m_outlines.append(outline);
    } else if (name == QLatin1String("head")) {
        // The status and fault elements count only while this is set, so like-named elements
        // outside the head are ignored.
        m_inHead = true;
    } else if (m_inHead && name == QLatin1String("status")) {
        m_inStatus = true;
        m_statusText.clear();
        m_sawStatusText = false;
    } else if (m_inHead && name == QLatin1String("fault")) {
        m_inFault = true;
        m_fault.clear();
    } else if (m_inHead && name == QLatin1String("fault_code")) {
        m_inFaultCode = true;
        m_faultCode.clear();
    }
}

// Returns false only for a status text that is not an integer: "200" is stored as 200, "ok" ends
// the parse. An empty status element delivers no characters and leaves the status unchanged.
bool RadioTimeOutlineParser::endElement(const QString& name)
{
    if (name == QLatin1String("head")) {
        m_inHead = false;
    } else if (name == QLatin1String("status")) {
        // The element's text is read whole, however the reader splits it
        // (entity references, comments).
        if (m_inStatus && m_sawStatusText) {
            bool ok = false;
            const int value = m_statusText.toInt(&ok);
            if (!ok)
                return false;
            m_status = value;
        }
        m_inStatus = false;
    } else if (name == QLatin1String("fault")) {
        m_inFault = false;
    } else if (name == QLatin1String("fault_code")) {
        m_inFaultCode = false;
    }
    return true;
}

void RadioTimeOutlineParser::characters(const QString& text)
{
    if (m_inStatus) {
        m_statusText += text;
        m_sawStatusText = true;
    } else if (m_inFault) {
        m_fault += text;
    } else if (m_inFaultCode) {
        m_faultCode += text;
    }
}
