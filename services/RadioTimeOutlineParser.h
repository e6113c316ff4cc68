#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Reads one TuneIn OPML document: its "outline" elements (flattened in
// document order, nested ones included) and the head's status, fault and
// fault code. The first problem of any kind, a status that is not a
// number included, makes parse() false.
class RadioTimeOutlineParser
{
public:
    bool parse(const QByteArray& data);

    int status() const { return m_status; }
    QString fault() const { return m_fault; }
    QString faultCode() const { return m_faultCode; }
    QList<QMap<QString, QString>> parsedOutlines() const { return m_outlines; }

    // The attributes every outline map holds (empty when absent).
    static const QStringList& outlineKeys();

private:
    void startElement(const QString& name, const class QXmlStreamAttributes& attributes);
    bool endElement(const QString& name);
    void characters(const QString& text);

    QList<QMap<QString, QString>> m_outlines;
    bool m_inHead = false;
    bool m_inStatus = false;
    bool m_inFault = false;
    bool m_inFaultCode = false;
    int m_status = 0;
    QString m_fault;
    QString m_faultCode;
    QString m_statusText;
    bool m_sawStatusText = false;
};
