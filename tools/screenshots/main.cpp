// Renders the client's registered screens to PNG files:
//   orvane_screenshots [--stylesheet FILE] [--list] [--width W] OUTPUT-DIR [NAME...]
// Without names every screen is rendered. The application style sheet is the
// given file, else the compiled-in one when there is one.

#include "ClientResources.h"
#include "ScreenCatalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QString readStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Lets the window system show the widget and the event loop settle layouts
// and deferred deletions.
void settle(QWidget* widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (widget->windowHandle() && widget->windowHandle()->isExposed())
            break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The height a screen is drawn at when a width is asked: its registered
// one, else the one its builder gave it (a splash screen takes its
// picture's), else the one it would be shown at.
int heightAtWidth(const Screen& screen, QWidget* widget)
{
    if (screen.size.isValid())
        return screen.size.height();
    if (!widget->testAttribute(Qt::WA_Resized))
        widget->adjustSize();
    return widget->height();
}

// Says on one line why a screen is not as wide as asked: it cannot be (a
// window whose contents need more, a dialog of a fixed size), so it is drawn
// at the nearest width it allows.
void reportWidth(const QString& name, const QWidget* widget, int asked)
{
    if (widget->width() == asked)
        return;
    const char* why = widget->minimumWidth() == widget->maximumWidth() ? "its fixed width"
        : widget->width() > asked                                       ? "its smallest width"
                                                                        : "its largest width";
    std::fprintf(stderr, "orvane_screenshots: %s cannot be %d px wide: drawn at %d px, %s\n",
                 qPrintable(name), asked, widget->width(), why);
}

int usage()
{
    std::fprintf(stderr,
        "usage: orvane_screenshots [--stylesheet FILE] [--list] [--part K/N] [--width W] OUTPUT-DIR [NAME...]\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The style sheet, the system font and the skins the screens name.
    initClientResources();
    QStringList arguments = app.arguments().mid(1);
    QString styleSheetPath;
    bool list = false;
    // One part of the catalogue: every Nth screen from the Kth on.
    int part = 1;
    int parts = 1;
    // A width every screen is drawn at instead of its own (0: its own), at
    // its registered or preferred height; one that cannot be that wide is
    // drawn at the nearest width it allows, said on one line. The
    // environment's ORVANE_SCREENSHOTS_WIDTH unless --width says otherwise
    // (scripts/screenshots.sh passes the environment on).
    int width = qEnvironmentVariableIntValue("ORVANE_SCREENSHOTS_WIDTH");
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--list")) {
            list = true;
        } else if (option == QLatin1String("--stylesheet") && !arguments.isEmpty()) {
            styleSheetPath = arguments.takeFirst();
        } else if (option == QLatin1String("--width") && !arguments.isEmpty()) {
            bool widthOk = false;
            width = arguments.takeFirst().toInt(&widthOk);
            if (!widthOk || width < 1)
                return usage();
        } else if (option == QLatin1String("--part") && !arguments.isEmpty()) {
            const QStringList numbers = arguments.takeFirst().split(QLatin1Char('/'));
            bool partOk = numbers.size() == 2;
            bool countOk = false;
            if (partOk) {
                part = numbers.at(0).toInt(&partOk);
                parts = numbers.at(1).toInt(&countOk);
            }
            if (!partOk || !countOk || parts < 1 || part < 1 || part > parts)
                return usage();
        } else {
            return usage();
        }
    }

    const QList<Screen> screens = ScreenCatalogue::screens();
    if (list) {
        for (const Screen& screen : screens)
            std::printf("%s\n", qPrintable(screen.name));
        return 0;
    }
    if (arguments.isEmpty())
        return usage();
    const QString outputDir = arguments.takeFirst();
    const QStringList wanted = arguments;
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "orvane_screenshots: cannot create %s\n", qPrintable(outputDir));
        return 1;
    }

    if (styleSheetPath.isEmpty() && QFile::exists(QStringLiteral(":/css/style.css")))
        styleSheetPath = QStringLiteral(":/css/style.css");
    if (!styleSheetPath.isEmpty()) {
        const QString sheet = readStyleSheet(styleSheetPath);
        if (sheet.isEmpty()) {
            std::fprintf(stderr, "orvane_screenshots: cannot read %s\n", qPrintable(styleSheetPath));
            return 1;
        }
        app.setStyleSheet(sheet);
    }

    int failures = 0;
    int written = 0;
    for (int index = 0; index < screens.size(); ++index) {
        const Screen& screen = screens.at(index);
        if (index % parts != part - 1)
            continue;
        if (!wanted.isEmpty() && !wanted.contains(screen.name))
            continue;
        std::unique_ptr<QWidget> widget(screen.build());
        if (!widget) {
            std::fprintf(stderr, "orvane_screenshots: %s built nothing\n", qPrintable(screen.name));
            ++failures;
            continue;
        }
        if (screen.size.isValid())
            widget->resize(screen.size);
        if (width > 0)
            widget->resize(width, heightAtWidth(screen, widget.get()));
        widget->show();
        settle(widget.get());
        // Shown, the window's layout has set its smallest size: the size
        // it was drawn at is known only now.
        if (width > 0)
            reportWidth(screen.name, widget.get(), width);
        const QString path = QDir(outputDir).filePath(screen.name + QStringLiteral(".png"));
        const QPixmap shot = widget->grab();
        if (shot.isNull() || !shot.save(path, "PNG")) {
            std::fprintf(stderr, "orvane_screenshots: cannot write %s\n", qPrintable(path));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
        ++written;
    }
    for (const QString& name : wanted) {
        const bool known = std::any_of(screens.begin(), screens.end(),
            [&](const Screen& screen) { return screen.name == name; });
        if (!known) {
            std::fprintf(stderr, "orvane_screenshots: no screen named %s\n", qPrintable(name));
            ++failures;
        }
    }
    if (written == 0 && failures == 0) {
        std::fprintf(stderr, "orvane_screenshots: no screens registered\n");
        return 1;
    }
    return failures ? 1 : 0;
}
