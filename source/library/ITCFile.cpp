#include "ITCFile.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <limits>

namespace {

constexpr qint64 SECTION_HEAD = 64;

quint32 word(QByteArray const& bytes, int at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// A name read as text up to its first zero byte.
QByteArray nameAt(QByteArray const& bytes, int at)
{
    const QByteArray rest = bytes.mid(at);
    const int end = rest.indexOf('\0');
    return end < 0 ? rest : rest.left(end);
}

struct Item
{
    qint64 dataOffset = 0;
    qint64 dataSize = 0;
    quint32 width = 0;
    quint32 height = 0;
    bool rawPixels = false;
};

QByteArray toRawPixelForm(QByteArray pixels, quint32 width, quint32 height)
{
    char* p = pixels.data();
    for (int i = 0; i + 4 <= pixels.size(); i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
    QByteArray tail("WWWWHHHHARGB");
    qToBigEndian(width, tail.data());
    qToBigEndian(height, tail.data() + 4);
    return pixels + tail;
}

}

QByteArray parseITC1File(QString path)
{
    QFile file(path);
    // A file that does not open reads as empty and fails the header test.
    file.open(QIODevice::ReadOnly);
    return parseITC1Data(&file);
}

QByteArray parseITC1Data(QIODevice* device)
{
    const QByteArray header = device->isReadable() ? device->read(8) : QByteArray();
    const QByteArray magic = header.mid(4, 4);
    if (magic != "itch") {
        qWarning().nospace() << "[ITUNES ARTWORK] decode ITC: HEADER section name not 'itch', was ("
                             << magic << ")";
        return QByteArray();
    }
    const qint64 size = device->size();
    qint64 offset = word(header, 0);

    Item chosen;
    bool haveChoice = false;
    while (offset < size) {
        if (!device->seek(offset))
            break;
        const QByteArray head = device->read(SECTION_HEAD);
        if (head.size() < SECTION_HEAD)
            break;
        const QByteArray name = nameAt(head, 4);
        if (name != "item") {
            qWarning().nospace() << "[ITUNES ARTWORK] decode ITC: section name not 'item', was ("
                                 << name << ")";
            break;
        }
        const qint64 sectionLength = word(head, 0);
        const qint64 itemHeaderLength = word(head, 8);
        // A section must hold its own head and its item header and end
        // inside the file; a length of 0 would never move on. What was
        // chosen before such a section stands.
        if (sectionLength < SECTION_HEAD || sectionLength < itemHeaderLength
            || sectionLength > size - offset) {
            qWarning() << "[ITUNES ARTWORK] decode ITC: bad section length" << sectionLength
                       << "at" << offset;
            break;
        }
        Item item;
        item.dataOffset = offset + itemHeaderLength;
        item.dataSize = sectionLength - itemHeaderLength;
        item.rawPixels = nameAt(head, 48) == "ARGb";
        item.width = word(head, 56);
        item.height = word(head, 60);
        // Raw pixels that do not fill their picture cannot be one.
        const bool sound = !item.rawPixels
            || item.dataSize == qint64(item.width) * qint64(item.height) * 4;
        if (sound && item.dataSize > chosen.dataSize) {
            chosen = item;
            haveChoice = true;
            if (item.width == 600 && item.height == 600)
                break;
        }
        offset += sectionLength;
    }

    if (!haveChoice) {
        qWarning() << "[ITUNES ARTWORK] decode ITC: failed to find any image data";
        return QByteArray();
    }
    QByteArray data;
    // The raw-pixel form adds 12 bytes, and a byte array holds less than 2 GiB.
    if (chosen.dataSize <= std::numeric_limits<int>::max() - 12 && device->seek(chosen.dataOffset))
        data = device->read(chosen.dataSize);
    if (data.size() < chosen.dataSize) {
        qWarning() << "[ITUNES ARTWORK] decode ITC: failed to read all image data";
        return QByteArray();
    }
    return chosen.rawPixels ? toRawPixelForm(data, chosen.width, chosen.height) : data;
}
