#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

// Probes of the generated page forms' tests: where an element lies and what
// it reads.
namespace FormProbes {

// The layout that holds the item (widget or layout), searched from root.
inline QLayout* layoutHolderOf(QLayout* root, QObject* item)
{
    for (int i = 0; root && i < root->count(); ++i) {
        QLayoutItem* entry = root->itemAt(i);
        if (entry->widget() == item || entry->layout() == item)
            return root;
        if (QLayout* found = layoutHolderOf(entry->layout(), item))
            return found;
    }
    return nullptr;
}

// The widget's nearest ancestor that is one of the form's named elements
// (stacked, tab and scroll widgets hold their pages in inner "qt_" widgets).
inline QWidget* namedHolderOf(QWidget* widget)
{
    QWidget* holder = widget->parentWidget();
    while (holder && holder->objectName().startsWith(QLatin1String("qt_")))
        holder = holder->parentWidget();
    return holder;
}

// The text a label, button or line edit shows; empty for other widgets.
inline QString textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return QString();
}

// The columns name, className, parentName and text of an elements table,
// and one row per "name|class|parent|text" line.
inline void addElementRows(const QStringList& rows)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char('|'));
        QTest::newRow(qPrintable(f[0])) << f[0] << f[1] << f[2] << f[3];
    }
}

// The tab texts in tab order.
inline QStringList tabTexts(QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

}
