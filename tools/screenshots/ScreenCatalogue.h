#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// The screens the screenshot program renders: each builds a window, page or
// dialog. A screens_<area>.cpp registers its screens with a static
// ScreenCatalogue::Registration.
struct Screen
{
    QString name;
    // The size to render at; an empty size keeps the widget's own.
    QSize size;
    // Builds the widget; the program owns and deletes it.
    std::function<QWidget*()> build;
};

class ScreenCatalogue
{
public:
    static void add(const Screen& screen);
    // Sorted by name.
    static QList<Screen> screens();
    // Gives the application the client's style, once.
    static void useClientStyle();

    struct Registration
    {
        Registration(const QString& name, const QSize& size, std::function<QWidget*()> build)
        {
            ScreenCatalogue::add(Screen{name, size, std::move(build)});
        }
    };
};
