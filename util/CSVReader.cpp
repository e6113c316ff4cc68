#include "CSVReader.h"

#include <QDebug>
#include <QIODevice>

namespace {

QString decodeField(const QByteArray& buffer)
{
    const int zero = buffer.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? buffer : buffer.left(zero));
}

}

CSVReader::CSVReader(QIODevice* device)
    : m_device(device)
{
    if (!m_device->isOpen())
        m_device->open(QIODevice::ReadOnly);
    else if (!(m_device->openMode() & QIODevice::Text))
        qWarning() << "CSVReader: device open, not in text mode";
}

CSVReader::~CSVReader()
{
    m_device->close();
}

// One byte with the line ends made uniform: a carriage return reads as a
// line feed, and the line feed of a CR LF pair is swallowed so that it ends
// one line, not two.
bool CSVReader::readByte(char& c)
{
    if (m_device->atEnd() || !m_device->getChar(&c))
        return false;
    if (c == '\r') {
        c = '\n';
        char next;
        if (m_device->peek(&next, 1) == 1 && next == '\n')
            m_device->getChar(&next);
    }
    return true;
}

QStringList CSVReader::readNextRecord()
{
    QStringList fields;
    QByteArray buffer;
    bool quoted = false;
    bool readAnything = false;

    char c;
    while (readByte(c)) {
        readAnything = true;
        if (quoted) {
            if (c == '"') {
                char next;
                if (m_device->peek(&next, 1) == 1 && next == '"') {
                    m_device->getChar(&next);
                    buffer.append('"');
                } else {
                    quoted = false;
                }
            } else {
                buffer.append(c);
            }
            continue;
        }
        if (c == ',') {
            fields.append(decodeField(buffer));
            buffer.clear();
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\n') {
            fields.append(decodeField(buffer));
            return fields;
        } else {
            buffer.append(c);
        }
    }
    // The last record need not end in a line end; only a call that finds
    // nothing left gives the empty list.
    if (readAnything)
        fields.append(decodeField(buffer));
    return fields;
}
