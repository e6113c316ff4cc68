#pragma once

#include <QObject>
#include <QString>

// One row of the music library sharing page: a library the master knows
// (MusicLibrary) or one of this computer's libraries not yet added
// (PendingMusicLibrary). The row widget reads it through the queries below
// and forwards the user's edits to it; the page drives apply and cancel.
class BaseMusicLibrary : public QObject
{
    Q_OBJECT
public:
    explicit BaseMusicLibrary(QObject* parent);
    ~BaseMusicLibrary() override;

    // The item is carrying out an applied change; the page waits for it.
    virtual bool isApplying() const = 0;
    // The library's UUID text; the page matches rows by it.
    virtual QString libraryId() const = 0;
    virtual bool canBeDeleted() const;
    // Asks the user and removes the library; true when removal was started.
    virtual bool askAndDelete() = 0;
    virtual bool changesToApply() const = 0;
    virtual void apply() = 0;
    virtual bool canSetAvailable() const = 0;
    virtual bool isAvailable() const = 0;
    // The row shows a progress bar (maximum 0: a busy bar) instead of the path.
    virtual bool isImporting() const;
    virtual int importProgressMaximum() const;
    virtual int importProgressValue() const;
    virtual QString importLabel() const;
    // The icon's name under ":library-icon/".
    virtual QString iconType() const = 0;
    virtual QString pathText() const = 0;
    virtual QString name() const = 0;
    virtual QString subtext() const = 0;
    virtual QString statusDescription() const = 0;
    virtual bool isAutoSync() const = 0;
    virtual void setAutoSync(bool on) = 0;
    virtual void triggerManualSync();
    virtual QString type();
    // The software revision of the desktop source that hosts the library.
    virtual int sourceRevision() const = 0;

    // How long an addition or removal of a library waits for its answer
    // before it is given up as refused: app-general/library-call-timeout (ms).
    static int libraryCallTimeout();

public slots:
    virtual void setAvailable(bool avail);
    virtual void rename(QString newName);
    virtual void cancelApply() = 0;

signals:
    void changed();
    void applyingChanged();
    void canApplyChanged();
};
