#pragma once

#include "DCViewController.h"

#include <QStringList>

class RadioStationsProxyModel;
class TuneInBrowseModel;

// The saved radio stations: the presets of the selected user's TuneIn
// account, or of every user's when all users are selected, shown as a
// grid. Stations play in the room; a single user's can be deleted. The list
// is built again when the user changes and after each TuneIn link test.
class RadioStationsController : public DCViewController
{
    Q_OBJECT
public:
    explicit RadioStationsController(DCController* controller);

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    int viewFlags() const override;
    QWidget* createFooterWidget() const override;

    // The TuneIn serials of every user that has one, in the replica's user
    // order.
    QStringList allUserSerials() const;
    // The presets model shown now.
    TuneInBrowseModel* presetsModel() const { return m_presets; }

public slots:
    void onPlay(const QModelIndex& index) override;
    void onSearch(const QString& text) override;
    bool canDeleteIndex(const QModelIndex& index) const override;
    bool confirmDelete(const QModelIndexList& indexes) override;
    void deleteIndex(const QModelIndex& index) override;

private slots:
    void onUserChanged(int user);
    void onTuneInSignInCompleted(bool ok);
    void onTuneInSignOutCompleted(bool ok);

private:
    RadioStationsProxyModel* m_proxy;
    TuneInBrowseModel* m_presets = nullptr;
};
