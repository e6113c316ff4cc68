#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Text that another device sends and this program shows: node, room, user,
// library and track names, message subjects and bodies. It is cut to a
// bounded length where a peer's answer becomes one of our model's values,
// so that no widget is ever handed a name of megabytes (a window system
// refuses requests that large, and every copy of it costs as much again).
namespace DeviceText {

// Longest name kept, in UTF-16 units.
constexpr int MAX_NAME_LENGTH = 512;
// Longest message text kept, in UTF-16 units.
constexpr int MAX_BODY_LENGTH = 16384;

// text when it fits in maxLength UTF-16 units, else its start up to that
// length, one unit shorter where the cut would split a surrogate pair.
QString cut(const QString& text, int maxLength);
// cut() with the name and the body bound.
QString name(const QString& text);
QString body(const QString& text);
// Every text member of map cut as a name; members of other types as they
// are.
QVariantMap names(const QVariantMap& map);

}
