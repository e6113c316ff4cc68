#include "ScreenCatalogue.h"

#include "Style.h"

#include <QApplication>

#include <algorithm>

namespace {

// A function-level static: registrations run during static initialisation,
// in no set order across files.
QList<Screen>& catalogue()
{
    static QList<Screen> screens;
    return screens;
}

}

void ScreenCatalogue::add(const Screen& screen)
{
    catalogue().append(screen);
}

QList<Screen> ScreenCatalogue::screens()
{
    QList<Screen> screens = catalogue();
    std::stable_sort(screens.begin(), screens.end(),
        [](const Screen& a, const Screen& b) { return a.name < b.name; });
    return screens;
}

void ScreenCatalogue::useClientStyle()
{
    static bool done = false;
    if (!done) {
        QApplication::setStyle(new Style);
        done = true;
    }
}
