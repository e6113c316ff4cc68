#pragma once

#include <QStringList>

class QIODevice;

// Reads comma-separated records (fields optionally in double quotes, a
// doubled quote standing for one) from a device it does not own.
class CSVReader
{
public:
    // Opens the device read-only if it is not open yet.
    explicit CSVReader(QIODevice* device);
    // Closes the device.
    ~CSVReader();
    CSVReader(const CSVReader&) = delete;
    CSVReader& operator=(const CSVReader&) = delete;

    // The next record; an empty list at the end of the data.
    QStringList readNextRecord();

private:
    bool readByte(char& c);

    QIODevice* m_device;
};
