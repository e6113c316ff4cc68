#pragma once

#include <QString>

// Hands a file or a web page to the desktop's opener. The default starts xdg-open
// detached; the programs with windows put DesktopServicesOpener (util/gui)
// in its place and tests their own, through setDocumentOpener().
class DocumentOpener
{
public:
    virtual ~DocumentOpener();

    // True when the opener was started.
    virtual bool open(const QString& path);
};
