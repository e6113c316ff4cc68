/*
 * Holds the column widths of each proxy class in memory and writes changes to the settings with a
 * delay. layout() loads a class once, setWidth() alters the loaded list and marks the class, and
 * flush() writes the marked ones when the timer fires or the application ends.
 */
#include "ColumnLayoutStore.h"

#include "Settings.h"

#include <QCoreApplication>

namespace {

constexpr int WRITE_DELAY_MS = 200;

Settings::Key layoutKey(const QString& className, const QVariantList& defaults)
{
    return Settings::Key(QStringLiteral("columns")) + Settings::Key(className, defaults);
}

// An INI store gives the numbers back as text.
QVariantList asInts(const QVariantList& stored)
{
    QVariantList layout;
    for (const QVariant& entry : stored) {
        bool ok = false;
        const int width = entry.toString().trimmed().toInt(&ok);
        // One bad entry spoils the whole list: the empty result fails the length check in
        // layout(), which then takes the defaults.
        if (!ok)
            return QVariantList();
        layout.append(width);
    }
    return layout;
}

void flushAtExit()
{
    ColumnLayoutStore::instance()->flush();
}

}

ColumnLayoutStore::ColumnLayoutStore()
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(WRITE_DELAY_MS);
    connect(&m_writeTimer, &QTimer::timeout, this, &ColumnLayoutStore::flush);
    // The post routine also covers an application that is destroyed without aboutToQuit. When both
    // run, the second finds nothing marked and writes nothing.
    qAddPostRoutine(&flushAtExit);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &ColumnLayoutStore::flush);
}

ColumnLayoutStore* ColumnLayoutStore::instance()
{
    // Lives until the process ends.
    static ColumnLayoutStore* store = new ColumnLayoutStore;
    return store;
}

const QVariantList& ColumnLayoutStore::layout(const QString& className,
                                              const QVariantList& defaults)
{
    auto found = m_layouts.find(className);
    if (found != m_layouts.end())
        return found.value();
    QVariantList layout = asInts(
        Settings::getValue<QList<QVariant>>(layoutKey(className, defaults)));
    if (layout.size() != defaults.size())
        layout = defaults;
    return m_layouts.insert(className, layout).value();
}

bool ColumnLayoutStore::setWidth(const QString& className, int section, int width)
{
    auto found = m_layouts.find(className);
    if (found == m_layouts.end() || section < 0 || section >= found->size())
        return false;
    if (found->at(section).toInt() < 0)
        return false;
    (*found)[section] = width;
    m_changed.insert(className);
    // The timer is not restarted, so a long drag is still written every 200 ms instead of only
    // after it ends.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
    return true;
}

void ColumnLayoutStore::flush()
{
    m_writeTimer.stop();
    const QSet<QString> changed = m_changed;
    m_changed.clear();
    for (const QString& className : changed) {
        const QVariantList layout = m_layouts.value(className);
        Settings::setValue<QList<QVariant>>(layoutKey(className, layout), layout);
    }
}

void ColumnLayoutStore::reload()
{
    // Must come before the clearing, as flush() takes the widths it writes from m_layouts.
    flush();
    m_layouts.clear();
}
