#pragma once

#include "TracksListProxyController.h"

#include <QPointer>

class TracksFooterWidget;
class TracksProxyModel;

// The list of every track of the library (the replica's shared tracks
// model), by title, with artwork icons and the "Play all tracks" footer,
// which plays the tracks shown in the order shown.
class TracksController : public TracksListProxyController
{
    Q_OBJECT
public:
    explicit TracksController(DCController* controller);
    ~TracksController() override;

    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    QWidget* createFooterWidget() const override;
    // Every track shown; the index is not looked at.
    void onPlayAll(const QModelIndex& index, int position) override;

public slots:
    void onPlay(const QModelIndex& index) override;
    void onPlayNow(const QModelIndex& index) override;
    void onPlayNext(const QModelIndex& index) override;
    void onPlayLater(const QModelIndex& index) override;
    void onPlaySelection(const QVariantList& ids, int position) override;
    void onSearch(const QString& text) override;
    bool canQueue(const QModelIndex& index) const override;

private:
    TracksProxyModel* m_proxy;
    // Made without a parent; the main window takes it over once shown.
    QPointer<TracksFooterWidget> m_footer;
};
