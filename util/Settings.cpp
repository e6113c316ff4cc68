/*
 * Keeps one QSettings store for the process and tells listeners about changes. init() or
 * initWithIni() must install a store first: until then reads give the key's default and writes are
 * dropped with a warning. A write goes to the store, is synced, and then reaches the proxy
 * registered under the key's full name. One mutex covers both the store and the proxy map, and it
 * is released before a signal goes out.
 */
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace Settings {

namespace {

// QSettings is reentrant but not thread-safe: one lock guards the store
// object and the proxy map. Notifications are emitted outside the lock so
// that receivers may read settings.
QMutex& storeMutex()
{
    static QMutex mutex;
    return mutex;
}

// Null until the first init; callers hold storeMutex() while they use the reference.
std::unique_ptr<QSettings>& store()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// The proxies live until the program ends and are never deleted.
QMap<QString, NotifyProxy*>& notifiers()
{
    static auto* proxies = new QMap<QString, NotifyProxy*>;
    return *proxies;
}

void replaceStore(QSettings* settings)
{
    QMutexLocker lock(&storeMutex());
    // The new store exists before the old one goes (and flushes).
    std::unique_ptr<QSettings> previous(store().release());
    store().reset(settings);
}

// INI files keep numbers and bools as text: give them back the type of the
// key's default so that callers of valueForKey see the type they wrote.
QVariant restoreType(const QVariant& stored, const QVariant& defaultValue)
{
    // A value that already has a type, or a key without a default to copy the type from, passes
    // through unchanged.
    if (stored.userType() != QMetaType::QString || !defaultValue.isValid())
        return stored;
    switch (defaultValue.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: {
        // Works on a copy because a failed convert() loses the value. With an int default of 2000,
        // the text "1500" becomes the int 1500, while "abc" comes back as text.
        QVariant converted = stored;
        // QVariant would turn almost any non-empty text into true, so just these four spellings
        // are converted; "yes" stays text.
        if (defaultValue.userType() == QMetaType::Bool) {
            const QString text = stored.toString().trimmed().toLower();
            if (text != QLatin1String("true") && text != QLatin1String("false")
                && text != QLatin1String("1") && text != QLatin1String("0"))
                return stored;
        }
        if (converted.convert(defaultValue.userType()))
            return converted;
        return stored;
    }
    default:
        return stored;
    }
}

}

Key::Key(const QString& name, const QVariant& defaultValue)
    : m_name(name)
    , m_default(defaultValue)
{
}

Key operator+(const Key& left, const Key& right)
{
    // "network" + "rpc-timeout" gives "network/rpc-timeout" with the default 2000; a default on
    // the left key is dropped.
    return Key(left.name() + QLatin1Char('/') + right.name(), right.defaultValue());
}

bool operator==(const Key& left, const Key& right)
{
    return left.name() == right.name();
}

bool operator!=(const Key& left, const Key& right)
{
    return !(left == right);
}

void NotifyProxy::fire(const QVariant& value)
{
    emit fired(value);
}

void init(QSettings::Scope scope, const QString& path)
{
    // setPath affects only QSettings objects created afterwards, so it comes before the new store.
    // An empty path keeps the location already in force.
    if (!path.isEmpty())
        QSettings::setPath(QSettings::NativeFormat, scope, path);
    replaceStore(new QSettings(QSettings::NativeFormat, scope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName()));
}

void initWithIni(const QString& fileName)
{
    qDebug() << "settings: use INI at " << fileName;
    replaceStore(new QSettings(fileName, QSettings::IniFormat));
}

QString settingsPath()
{
    QMutexLocker lock(&storeMutex());
    return store() ? store()->fileName() : QString();
}

QSettings::Status storeStatus()
{
    QMutexLocker lock(&storeMutex());
    return store() ? store()->status() : QSettings::NoError;
}

QVariant valueForKey(const Key& key)
{
    QMutexLocker lock(&storeMutex());
    if (!store())
        return key.defaultValue();
    // The default serves twice: as the value when the key is missing and as the type to restore.
    return restoreType(store()->value(key.name(), key.defaultValue()), key.defaultValue());
}

void setValueForKey(const Key& key, const QVariant& value)
{
    {
        QMutexLocker lock(&storeMutex());
        if (!store()) {
            qWarning() << "Settings::setValueForKey: no settings store, dropped" << key.name();
            return;
        }
        store()->setValue(key.name(), value);
        store()->sync();
    }
    // Fires even when the value is unchanged or the sync failed; storeStatus() tells about the
    // latter.
    fireNotifications(key, value);
}

// Listeners must pass the full "section/key" name, as the proxy is looked up by it. member comes
// from SLOT() or SIGNAL() and takes a QVariant; connecting twice delivers twice.
void connectSettingChanged(const Key& key, QObject* receiver, const char* member)
{
    NotifyProxy* proxy = nullptr;
    {
        QMutexLocker lock(&storeMutex());
        proxy = notifiers().value(key.name());
        if (!proxy) {
            proxy = new NotifyProxy;
            notifiers().insert(key.name(), proxy);
        }
    }
    // With AutoConnection a receiver living in another thread than the writer gets the value
    // through its event loop, otherwise it is called directly.
    QObject::connect(proxy, SIGNAL(fired(QVariant)), receiver, member, Qt::AutoConnection);
}

void fireNotifications(const Key& key, const QVariant& value)
{
    NotifyProxy* proxy = nullptr;
    {
        QMutexLocker lock(&storeMutex());
        proxy = notifiers().value(key.name());
    }
    // No proxy means nobody has connected to this name. The pointer stays valid after unlocking
    // because proxies are never deleted.
    if (proxy)
        proxy->fire(value);
}

QString dumpStorageInfo()
{
    QMutexLocker lock(&storeMutex());
    QString text = QStringLiteral("settings:\n\n");
    if (!store())
        return text;
    QSettings& settings = *store();
    text += QStringLiteral("filename:") + settings.fileName() + QLatin1Char('\n');
    text += QStringLiteral("writable:")
        + (settings.isWritable() ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('\n');
    const QStringList keys = settings.allKeys();
    for (const QString& k : keys) {
        // Leaves out entries under these prefixes, which macOS frameworks use for their own
        // preferences.
        if (k.startsWith(QLatin1String("com/apple")) || k.startsWith(QLatin1String("NSNav")))
            continue;
        // A value without a text form, such as a QRect, is listed with nothing after its key.
        text += QStringLiteral("k:") + k + QStringLiteral(": ") + settings.value(k).toString()
            + QLatin1Char('\n');
    }
    return text;
}

}
