#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <vector>

class QAbstractItemModel;

// The comparison keys of one column of a model, made once per row: the
// text's sanitizeForComparison key and its collation key in the current
// locale. Comparing two rows' collation keys orders them as comparing the
// two key texts locale-aware would.
class ColumnSortKeys
{
public:
    ColumnSortKeys() = default;
    ColumnSortKeys(const QAbstractItemModel* model, int column);

    bool isBuilt() const { return m_built; }
    const QString& key(int row) const { return m_keys[size_t(row)]; }
    bool isEmpty(int row) const { return m_keys[size_t(row)].isEmpty(); }
    bool sameKey(int left, int right) const { return key(left) == key(right); }
    // Negative, zero or positive as the left row's key collates before,
    // with or after the right one's.
    int compare(int left, int right) const;

private:
    bool m_built = false;
    std::vector<QString> m_keys;
    std::vector<QCollatorSortKey> m_collationKeys;
};
