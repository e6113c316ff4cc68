/*
 * Builds an action from its SCPD element and starts SOAP calls on it. The constructor sorts the
 * declared arguments into an in list and an out list, tying each one to a state variable of the
 * owning service. Both invoke overloads go through one template, which hands back a started
 * invocation or null.
 */
#include "UPnPAction.h"

#include "LogQuote.h"
#include "UPnPDomHelpers.h"
#include "UPnPInvocation.h"
#include "UPnPService.h"
#include "UPnPStateVariable.h"

#include <QDebug>

using namespace UPnPDom;

namespace {

// Either form of the arguments: the invocation when it was sent, else none.
template<typename Arguments>
UPnPInvocation* startInvocation(UPnPAction* action, const Arguments& arguments)
{
    auto* invocation = new UPnPInvocation(action);
    // The argument type picks the matching UPnPInvocation::invoke overload, by position for a list
    // and by name for a map.
    if (invocation->invoke(arguments))
        return invocation;
    qWarning() << "UPnPAction::invoke: invoke failed";
    delete invocation;
    return nullptr;
}

}

UPnPAction::UPnPAction(UPnPService* owner, const QDomElement& e)
    : QObject(owner)
{
    m_name = childText(e, QStringLiteral("name")).trimmed();
    const QDomElement list = firstChild(e, QStringLiteral("argumentList"));
    for (QDomElement a = firstChild(list, QStringLiteral("argument")); !a.isNull();
         a = nextSibling(a, QStringLiteral("argument"))) {
        const QString argName = childText(a, QStringLiteral("name"));
        const bool out = childText(a, QStringLiteral("direction")) == QLatin1String("out");
        const bool retval = !firstChild(a, QStringLiteral("retval")).isNull();
        const QString related = childText(a, QStringLiteral("relatedStateVariable")).trimmed();
        // The service must have read its state variables before it builds its actions, because a
        // name not found here gives null and the argument is left out of both lists.
        UPnPStateVariable* variable = owner->stateVariables().value(related);
        if (!variable) {
            qWarning() << "missing argument of element below <argumentList>, element name is"
                       << LogQuote::bounded(argName);
            continue;
        }
        Arg arg;
        arg.name = argName;
        arg.relatedStateVariable = variable;
        if (out) {
            // Taken before the append, so it is the position the argument is about to get: with
            // one out argument already held, the return value gets index 1. Without a retval
            // element the index stays -1.
            if (retval)
                m_retvalIndex = m_outArgs.size();
            m_outArgs.append(arg);
        } else {
            m_inArgs.append(arg);
        }
    }
}

UPnPService* UPnPAction::owner() const
{
    // The cast is unchecked and relies on the constructor having set a UPnPService as parent; the
    // action must not be moved under another kind of object.
    return static_cast<UPnPService*>(QObject::parent());
}

UPnPInvocation* UPnPAction::invoke(const QList<QVariant>& arguments)
{
    return startInvocation(this, arguments);
}

UPnPInvocation* UPnPAction::invoke(const QMap<QString, QVariant>& arguments)
{
    return startInvocation(this, arguments);
}
