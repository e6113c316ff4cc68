#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QVariant>

// The process-wide settings store. A setting is addressed by a Key (name and
// default); every write goes to disk at once and fires the notifications of
// its full name. All operations may be called from any thread.
namespace Settings {

class Key
{
public:
    Key(const QString& name, const QVariant& defaultValue = QVariant());

    QString name() const { return m_name; }
    QVariant defaultValue() const { return m_default; }

private:
    QString m_name;
    QVariant m_default;
};

// "section" + "key" gives "section/key" with the right-hand default.
Key operator+(const Key& left, const Key& right);
// Keys are equal when their names are; defaults are not compared.
bool operator==(const Key& left, const Key& right);
bool operator!=(const Key& left, const Key& right);

class NotifyProxy : public QObject
{
    Q_OBJECT
public:
    void fire(const QVariant& value);
signals:
    void fired(QVariant v);
};

void init(QSettings::Scope scope, const QString& path);
void initWithIni(const QString& fileName);
QString settingsPath();
// The store's state after its last write (NoError without a store).
QSettings::Status storeStatus();

QVariant valueForKey(const Key& key);
void setValueForKey(const Key& key, const QVariant& value);

void connectSettingChanged(const Key& key, QObject* receiver, const char* member);
void fireNotifications(const Key& key, const QVariant& value);
QString dumpStorageInfo();

template<typename T> struct SerializationVariantTrait
{
    static T fromVariant(const QVariant& v)
    {
        if (v.userType() == qMetaTypeId<T>())
            return v.value<T>();
        QVariant converted = v;
        if (converted.convert(qMetaTypeId<T>()))
            return converted.value<T>();
        return T();
    }
};

template<> struct SerializationVariantTrait<QVariant>
{
    static QVariant fromVariant(const QVariant& v)
    {
        if (v.userType() == qMetaTypeId<QVariant>())
            return v.value<QVariant>();
        return v;
    }
};

template<typename T> T getValue(const Key& key)
{
    return SerializationVariantTrait<T>::fromVariant(valueForKey(key));
}

template<typename T> void setValue(const Key& key, const T& value)
{
    setValueForKey(key, QVariant::fromValue<T>(value));
}

template<> inline void setValue<QVariant>(const Key& key, const QVariant& value)
{
    setValueForKey(key, value);
}

}

#include "SettingsKeys.h"
