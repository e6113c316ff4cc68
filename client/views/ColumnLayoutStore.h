#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantList>

// The column layouts of the library lists, one per proxy class ("columns/"
// and the class name in the settings): a list of ints, the width of each
// column in pixels or a negative number for a hidden one. Every proxy of a
// class reads the one layout held here, so a width set in one list shows in
// all of them at once; the settings store gets the changes at most every
// 200 ms and when the application ends, not at every step of a drag.
// Main thread only.
class ColumnLayoutStore : public QObject
{
    Q_OBJECT
public:
    static ColumnLayoutStore* instance();

    // The class's layout, read from the settings the first time: a stored
    // list of another length than the defaults, or with an entry that is no
    // number, gives the defaults (in memory only; nothing is written).
    const QVariantList& layout(const QString& className, const QVariantList& defaults);
    // Replaces the width of a section of a loaded layout; false for a
    // section outside it or a hidden column, which keeps its entry.
    bool setWidth(const QString& className, int section, int width);

    // Writes the changed layouts now.
    void flush();
    // Writes the changed layouts and forgets every loaded one, so that the
    // next proxy reads the settings again (a new settings store, tests).
    void reload();

private:
    ColumnLayoutStore();

    QHash<QString, QVariantList> m_layouts;
    QSet<QString> m_changed;
    QTimer m_writeTimer;
};
