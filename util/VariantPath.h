#pragma once

#include <QString>
#include <QVariant>

// Picks a value out of nested variant maps and lists with a path such as
// "album/title", "images/64" or "tracks[*]/trackId(?streamable=true)".
//
// Steps are separated by "/" (empty steps are skipped). A step is a key,
// optionally followed by "[n]" (element n of the list under the key) or
// "[*]" (every element, giving the list of those that yield a value), and by
// conditions "(?key=pattern)" or "(?key!=pattern)" on the map that holds the
// key; a pattern is a case-insensitive regular expression matched against
// the whole value. An empty path gives data itself; a path that selects
// nothing gives an invalid QVariant.
QVariant getData(const QString& path, const QVariant& data);
