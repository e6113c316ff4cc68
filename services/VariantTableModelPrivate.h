/*
 * Holds the state of one VariantTableModel: its columns, roles and rows, and the two flags that
 * steer fetching.
 */
#pragma once

#include "VariantTableModel.h"

class VariantTableModel::VariantTableModelPrivate : public QObject
{
    Q_OBJECT
public:
    explicit VariantTableModelPrivate(VariantTableModel* model);

    VariantTableModel* model;
    QList<VariantModelColumnInfo> columns;
    QList<VariantModelRoleInfo> roles;
    QVariantList rows;
    bool canFetchMore = false;
    bool fetchPending = false;
};
