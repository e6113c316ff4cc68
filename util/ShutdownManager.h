#pragma once

#include <QObject>

class ShutdownManagerItem;

// Kills the registered items in priority order when the application quits.
// The items stay owned by whoever created them.
class ShutdownManager : public QObject
{
    Q_OBJECT
public:
    explicit ShutdownManager(QObject* parent = nullptr);
    ~ShutdownManager() override;

    // The process-wide manager, created on first use and never deleted.
    static ShutdownManager* instance();

    void add(ShutdownManagerItem* item);

public slots:
    void killAll();

private:
    class ShutdownManagerPrivate;
    ShutdownManagerPrivate* d;
};
