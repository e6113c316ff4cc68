/*
 * Prepares each row's comparison text and collation key up front, so that a sort compares finished
 * keys instead of collating two texts every time.
 */
#include "ColumnSortKeys.h"

#include "StringUtils.h"

#include <QAbstractItemModel>
#include <QLocale>

ColumnSortKeys::ColumnSortKeys(const QAbstractItemModel* model, int column)
    : m_built(true)
{
    const QCollator collator{QLocale()};
    const int rows = model->rowCount();
    m_keys.reserve(size_t(rows));
    m_collationKeys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const QString key = sanitizeForComparison(model->index(row, column).data().toString());
        m_keys.push_back(key);
        m_collationKeys.push_back(collator.sortKey(key));
    }
}

int ColumnSortKeys::compare(int left, int right) const
{
    // Both rows must have existed when the keys were built.
    return m_collationKeys[size_t(left)].compare(m_collationKeys[size_t(right)]);
}
