#pragma once

#include <QDomElement>
#include <QString>
#include <QUrl>

// Where the update feeds lie. The template of desktop/appcast holds two
// markers: %1 the product line ("mac" for the desktop feed, a device's
// hardware revision for its firmware feed) and %2 the channel, "staging"
// when desktop/use-staging is set, else "updates".

// The feed of one product line, from the current settings. Both markers are
// filled in one pass and the line goes in as one percent-encoded path
// segment; a line that is empty, "." or ".." or holds "/" gives an empty
// URL (with a warning), as does a template that is no URL.
QUrl appcastUrl(const QString& productLine);
// The product line as one percent-encoded path segment, as the feed URL
// carries it; empty (with a warning) for an unusable line.
QString appcastPathSegment(const QString& productLine);
// An enclosure's "url" attribute resolved against its feed's URL (a bare
// file name lies beside the feed).
QUrl appcastEnclosureUrl(const QUrl& feed, const QString& url);
// The channel of a feed's root element; null (with a warning) when the root
// is no "rss" element or holds no "channel".
QDomElement appcastChannel(const QDomElement& root);
