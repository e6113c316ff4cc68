#pragma once

#include "VariantModelColumnInfo.h"
#include "VariantModelRoleInfo.h"

#include <QAbstractTableModel>

// A table over rows of nested variants (as a rule maps read from JSON),
// whose cells and roles are key paths into each row. Pages are appended
// as they arrive: the model asks for one by requestMore() and the owner
// answers with appendMoreData().
class VariantTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    class VariantTableModelPrivate;

    explicit VariantTableModel(QObject* parent = nullptr);
    ~VariantTableModel() override;

    void setColumnInfo(const QList<VariantModelColumnInfo>& columns);
    void setRoleInfo(const QList<VariantModelRoleInfo>& roles);
    void setCanFetchMore(bool more);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

public slots:
    void setColumnData(const QVariant& data);
    void appendMoreData(const QVariant& data);

signals:
    void requestMore();

private:
    VariantTableModelPrivate* d;
};
