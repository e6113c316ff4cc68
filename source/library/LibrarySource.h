#pragma once

#include "AbstractSource.h"

#include <QTimer>
#include <QVariantList>

// The base of the library kinds that import their tracks (a music folder,
// the iTunes library): the automatic sync that rescans at the interval of
// setting source/folder-scan-interval, and what the kind reports of its
// library (its type and path, the tracks the imports left out).
class LibrarySource : public AbstractSource
{
    Q_OBJECT
public:
    // `type` is the kind's type in its info, `reportType` in its status
    // report.
    LibrarySource(QString type, QString reportType);

    QVariantMap info() const override;
    QVariant importReportData() override;
    void setAutomaticSync(bool on) override;
    bool willSyncAutomatically() const override;
    void postDeleteSource() override;
    QVariant statusReport() override;

protected:
    // What the rescan timer starts.
    virtual void scanAutomatically() = 0;
    // The entries the last imports left out, for the import report.
    virtual QVariantList filteredEntries() const = 0;
    // Why the last import could not be stored, for the import report (its
    // "import-incomplete" member): "disk-full" (bool), "error" (what the
    // write met, when a write failed) and, where known, "not-stored" (the
    // files it could not store). Empty when it was stored. Here: the
    // database's last batch failure.
    virtual QVariantMap incompleteImport() const;
    // False where a library can only be synchronised by hand (a share path
    // for a music folder).
    virtual bool mayScanAutomatically() const;

    QTimer scanTimer;

private:
    QString type;
    QString reportType;
};
