#pragma once

#include "DocumentOpener.h"

// Opens documents and web pages with QDesktopServices, which follows the desktop's own
// choice of application. For the programs with windows.
class DesktopServicesOpener : public DocumentOpener
{
public:
    bool open(const QString& path) override;
};
