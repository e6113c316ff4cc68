#pragma once

#include <QDomElement>
#include <QObject>
#include <QVariant>

class UPnPService;

// A state variable from a service's SCPD: types the action arguments that
// name it, validates their values, and holds the last evented value.
// Listening to changed() keeps the service's event subscription alive.
class UPnPStateVariable : public QObject
{
    Q_OBJECT
public:
    explicit UPnPStateVariable(UPnPService* owner);

    static UPnPStateVariable* createFromSCPD(UPnPService* owner, const QDomElement& e);

    virtual bool validateValue(QVariant value) const;
    virtual void initFromSCPD(const QDomElement& e);

    QVariant::Type variantType() const;
    static QVariant::Type variantTypeFor(const QString& dataType);
    QVariant value() const;
    void setValue(const QVariant& value);
    UPnPService* owner() const;

    QString name() const { return m_name; }
    QString dataType() const { return m_dataType; }
    QVariant defaultValue() const { return m_defaultValue; }
    bool sendEvents() const { return m_sendEvents; }

signals:
    void changed();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

    // The text converted to this variable's type; invalid for an unknown type.
    QVariant convertText(const QString& text, bool* ok = nullptr) const;

private:
    QString m_name;
    bool m_sendEvents = false;
    QVariant m_defaultValue;
    QString m_dataType;
    QVariant m_currentValue;
    int m_listeners = 0;
};
