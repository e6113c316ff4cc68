// Reads the persistent id of arbitrary file contents.
#include "ITunesLibrary.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryFile* itmlFuzzFile = [] {
        auto* file = new QTemporaryFile;
        file->open();
        return file;
    }();
    // Emptied first, so that a 3-byte input is not followed by the tail of an earlier 10-byte one.
    itmlFuzzFile->resize(0);
    itmlFuzzFile->seek(0);
    itmlFuzzFile->write(reinterpret_cast<const char*>(data), qint64(size));
    // Buffered bytes must reach the file before it is opened by name.
    itmlFuzzFile->flush();
    itmlPersistentId(itmlFuzzFile->fileName());
    return 0;
}
