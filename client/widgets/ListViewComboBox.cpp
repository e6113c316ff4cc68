#include "ListViewComboBox.h"

#include <QListView>
#include <QWheelEvent>

ListViewComboBox::ListViewComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setView(new QListView(this));
    // The popup's container frame is a private class of Qt's; it only takes
    // the application style sheet's rules for the popup's items when told to.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (qstrcmp(child->metaObject()->className(), "QComboBoxPrivateContainer") == 0)
            child->setAttribute(Qt::WA_StyleSheet, true);
    }
}

void ListViewComboBox::wheelEvent(QWheelEvent* event)
{
    // Accepted, so the wheel reaches nothing behind the box either: Qt 5
    // hands a turn of the wheel over ignored and passes it on to the parents
    // unless the widget accepts it.
    event->accept();
}
