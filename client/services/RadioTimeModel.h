#pragma once

#include "TuneInBrowseModel.h"

// The TuneIn browse and search lists: the directory table plus a "Save"
// check column that adds a station to, or removes it from, the presets of
// the signed-in TuneIn account.
class RadioTimeModel : public TuneInBrowseModel
{
    Q_OBJECT
public:
    // The response must be complete: its entries are appended at once.
    RadioTimeModel(RadioTimeResponse* response, BrowseMode mode, QObject* parent = nullptr);
    RadioTimeModel(QVariantList items, BrowseMode mode, QObject* parent = nullptr);

    int presetColumn() const { return m_presetColumn; }
    bool showPresetColumn() const { return m_showPresetColumn; }
    void setShowPresetColumn(bool show);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isPresetColumn(const QModelIndex& index) const;

    int m_presetColumn = BaseColumnCount;
    bool m_showPresetColumn = true;
};
