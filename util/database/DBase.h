#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// The music database: one SQLite connection under a name of its own, one
// instance per process. Operations report failure by their results and a
// warning; they never throw (the only exception is TransactionException).
class DBase : public QObject
{
    Q_OBJECT
public:
    class DatabasePrivate;
    struct TitleId;

    // Runs once per engine when a statement meets "database is locked"; it
    // gets the error text. The default logs and asks the application to quit.
    using FatalErrorHook = std::function<void(const QString& errorText)>;

    explicit DBase(const QString& connectionName);
    ~DBase() override;

    static DBase* instance();
    static bool isInited();
    static int schemaRevision();

    virtual bool init();
    virtual bool shutdown();

    QVariant driverHandle() const;

    // Writes between beginBatch and endBatch become visible together.
    // beginBatch throws TransactionException when the transaction cannot
    // begin; the caller catches it there (it must never cross the event
    // loop) and treats the batch as not begun. endBatch returns whether the
    // commit succeeded; a failed commit is rolled back.
    void beginBatch(const QString& name);
    bool endBatch();
    void abortBatch();

    void setFatalErrorHook(FatalErrorHook hook);

    // The engine under the facade, for subclasses, the replica and tests.
    DatabasePrivate* databasePrivate() const { return d; }

public slots:
    void onExpireCaches();

protected:
    DatabasePrivate* d;

private:
    static DBase* our_instance;
};
