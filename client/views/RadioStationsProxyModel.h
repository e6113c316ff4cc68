#pragma once

#include "BaseProxyModel.h"

// The saved radio stations over the TuneIn presets model (TuneIn id, name,
// genre, description, bit rate), sorted by name and searched by name.
class RadioStationsProxyModel : public BaseProxyModel
{
    Q_OBJECT
public:
    explicit RadioStationsProxyModel(QObject* parent = nullptr);

    QVariantList defaultColumnSizes() const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
