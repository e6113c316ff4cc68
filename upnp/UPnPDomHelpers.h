#pragma once

#include <QDomElement>
#include <QString>

// Element lookups by local name, so that documents read with namespace
// processing (prefixed or not) and documents built without it are read the
// same way.
namespace UPnPDom {

inline bool hasName(const QDomElement& e, const QString& name)
{
    const QString local = e.localName();
    return local.isEmpty() ? e.tagName() == name : local == name;
}

inline QDomElement firstChild(const QDomNode& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (hasName(e, name))
            return e;
    }
    return QDomElement();
}

inline QDomElement nextSibling(const QDomElement& e, const QString& name)
{
    for (QDomElement n = e.nextSiblingElement(); !n.isNull(); n = n.nextSiblingElement()) {
        if (hasName(n, name))
            return n;
    }
    return QDomElement();
}

inline QString childText(const QDomNode& parent, const QString& name)
{
    return firstChild(parent, name).text();
}

// Appends <name>text</name>; an empty text still gives a start and an end tag.
inline QDomElement appendTextElement(QDomElement parent, const QString& name, const QString& text)
{
    QDomDocument document = parent.ownerDocument();
    QDomElement element = document.createElement(name);
    parent.appendChild(element);
    element.appendChild(document.createTextNode(text));
    return element;
}

}
