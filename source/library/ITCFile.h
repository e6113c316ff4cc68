#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Decodes an iTunes artwork cache file: the largest image it holds (the
// first 600 by 600 one that is the largest so far ends the search), as the
// encoded image file it stores, or, for raw "ARGb" pixels, in the raw-pixel
// form the image stores read: 32-bit pixels in this platform's ARGB order,
// then width and height (4 bytes big-endian each) and "ARGB". Empty bytes,
// with a warning, when the file holds no readable image.
QByteArray parseITC1File(QString path);
// The same from an open device (the file's content from its start).
QByteArray parseITC1Data(QIODevice* device);
