#pragma once

#include <QByteArray>
#include <QObject>

class QWidget;

// Re-applies the style sheet to a widget each time one of its signals fires.
// Qt evaluates property selectors only when a widget is polished, so a widget
// whose look follows a property it changes needs its sheet set again. The
// updater is a child of the widget it serves.
class StyleSheetUpdater : public QObject
{
    Q_OBJECT
public:
    // The signal in the form connect() takes by text, e.g. "2depthChanged()"
    // (what SIGNAL(depthChanged()) gives).
    StyleSheetUpdater(QWidget* widget, const QByteArray& signal);

private slots:
    // Sets the application's sheet on the widget, or the widget's own sheet
    // again when the application has none.
    void apply();

private:
    QWidget* m_widget;
};
