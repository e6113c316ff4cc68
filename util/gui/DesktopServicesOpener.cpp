#include "DesktopServicesOpener.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopServicesOpener::open(const QString& path)
{
    // Web pages come with their scheme; a path is a file.
    const QUrl url(path);
    if (!url.scheme().isEmpty())
        return QDesktopServices::openUrl(url);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
