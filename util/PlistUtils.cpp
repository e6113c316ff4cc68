/*
 * Looks up elements in a QDom tree by tag or by dict key, walking with sibling and parent steps
 * instead of recursion; a miss gives a null element.
 */
#include "PlistUtils.h"

namespace {

const QString& keyTag()
{
    static const QString tag = QStringLiteral("key");
    return tag;
}

const QString& dictTag()
{
    static const QString tag = QStringLiteral("dict");
    return tag;
}

}

// A node that is not an element is never entered, so passing the document itself finds nothing;
// getPlistRootDict therefore starts at documentElement().
QDomElement findFirstElementWithName(const QDomNode& node, const QString& tag)
{
    QDomNode current = node;
    while (!current.isNull()) {
        if (current.isElement()) {
            const QDomElement element = current.toElement();
            if (element.tagName() == tag)
                return element;
            if (!current.firstChild().isNull()) {
                current = current.firstChild();
                continue;
            }
        }
        // Next in document order, without leaving the subtree of node.
        while (current != node && current.nextSibling().isNull())
            current = current.parentNode();
        if (current == node)
            break;
        current = current.nextSibling();
    }
    return QDomElement();
}

QDomElement getPlistRootDict(const QDomDocument& document)
{
    return findFirstElementWithName(document.documentElement(), dictTag());
}

QDomElement findDictValueElement(const QDomElement& dict, const QString& key)
{
    for (QDomNode child = dict.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.toElement().tagName() != keyTag())
            continue;
        // Compares the text held directly in the key element. The value must be the very next
        // sibling: a comment in between gives a null element.
        if (child.firstChild().nodeValue() == key)
            return child.nextSibling().toElement();
    }
    return QDomElement();
}
