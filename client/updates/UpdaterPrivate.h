#pragma once

#include "Updater.h"

class QNetworkAccessManager;

// The updater's state; lives as long as the process, like the updater.
class Updater::UpdaterPrivate
{
public:
    // Null until the first request, then a child of the updater.
    QNetworkAccessManager* nam = nullptr;
};
