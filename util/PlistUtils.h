#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>

// Lookups in property-list XML.

// Depth first in document order: node itself when it is an element named
// tag, else the first match among its children; a null element when none.
QDomElement findFirstElementWithName(const QDomNode& node, const QString& tag);
// The first "dict" element of the document.
QDomElement getPlistRootDict(const QDomDocument& document);
// The element that follows the dict's "key" element holding key.
QDomElement findDictValueElement(const QDomElement& dict, const QString& key);
