#pragma once

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

class UPnPInvocation;
class UPnPService;
class UPnPStateVariable;

// An action from a service's SCPD, with its in and out arguments typed by
// the service's state variables.
class UPnPAction : public QObject
{
    Q_OBJECT
public:
    struct Arg
    {
        QString name;
        UPnPStateVariable* relatedStateVariable = nullptr;
    };

    UPnPAction(UPnPService* owner, const QDomElement& e);

    // Starts one SOAP call; the caller owns (and deletes) the invocation.
    // Null when the call could not be started.
    UPnPInvocation* invoke(const QList<QVariant>& arguments);
    UPnPInvocation* invoke(const QMap<QString, QVariant>& arguments);

    UPnPService* owner() const;
    QString name() const { return m_name; }
    QList<Arg> inArgs() const { return m_inArgs; }
    QList<Arg> outArgs() const { return m_outArgs; }
    int retvalIndex() const { return m_retvalIndex; }

private:
    QString m_name;
    QList<Arg> m_inArgs;
    QList<Arg> m_outArgs;
    int m_retvalIndex = -1;
};
