#include "ShutdownManager.h"

#include "ShutdownManagerItem.h"

#include <QDebug>
#include <QList>

#include <algorithm>

class ShutdownManager::ShutdownManagerPrivate : public QObject
{
public:
    explicit ShutdownManagerPrivate(QObject* parent)
        : QObject(parent)
    {
    }

    QList<ShutdownManagerItem*> items;
};

ShutdownManager::ShutdownManager(QObject* parent)
    : QObject(parent)
    , d(new ShutdownManagerPrivate(this))
{
}

ShutdownManager::~ShutdownManager()
{
    if (!d->items.isEmpty())
        qWarning() << "ShutdownManager::DTOR: items remaining in list";
}

ShutdownManager* ShutdownManager::instance()
{
    static ShutdownManager* manager = new ShutdownManager;
    return manager;
}

void ShutdownManager::add(ShutdownManagerItem* item)
{
    d->items.append(item);
}

void ShutdownManager::killAll()
{
    // Stable, so that items of equal priority go in the order they came.
    std::stable_sort(d->items.begin(), d->items.end(),
        [](const ShutdownManagerItem* a, const ShutdownManagerItem* b) { return *a < *b; });
    // Killing may add items (an object registering another as it goes);
    // they are taken from the end of the list after the sorted ones.
    while (!d->items.isEmpty()) {
        ShutdownManagerItem* item = d->items.takeFirst();
        item->kill();
    }
}
