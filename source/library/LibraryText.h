#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The texts a library keeps that come from outside: a track's tags as its
// file or the iTunes library gives them, a playlist's name, the library's
// own name as a client sets it. Each is cut where it enters the library, and
// again where the library hands it on, so that neither the library's
// database nor the master's copy ever holds a text of megabytes: one file
// with a huge tag in a shared folder would otherwise reach every client
// that browses the master.
namespace LibraryText {

// Longest text kept, in UTF-16 units: well above any real tag (the longest
// album titles run to some 900 characters).
constexpr int MAX_LENGTH = 1024;

// The text as it is when it fits, else its start, never half of a
// surrogate pair.
QString cut(const QString& text);
// A text value cut; a value of any other type as it is.
QVariant cutValue(const QVariant& value);
// A track's map with its text tags cut (title, performer, composer,
// conductor, album, album artist, genre); its other members as they are.
QVariantMap cutTrackTexts(QVariantMap track);

}
