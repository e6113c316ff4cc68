#pragma once

#include <QString>

#include <vector>

class QAbstractItemModel;

// The values of one column of a model under one role, read once per row
// for sorting: a sort of n rows compares about n log n pairs, and asking
// the model for both values of every pair costs far more than comparing
// two texts. Only text values are kept; a row of any other kind of value
// (a number, a null variant) is marked so that the caller compares it as
// it would without this cache.
class ColumnSortTexts
{
public:
    ColumnSortTexts() = default;
    ColumnSortTexts(const QAbstractItemModel* model, int column, int role);

    bool isBuilt() const { return m_built; }
    int role() const { return m_role; }
    int rowCount() const { return int(m_texts.size()); }
    // Whether the row's value is a text (a QString variant); false for a
    // row the column did not have when it was read.
    bool isText(int row) const { return unsigned(row) < m_isText.size() && m_isText[size_t(row)]; }
    const QString& text(int row) const { return m_texts[size_t(row)]; }

private:
    bool m_built = false;
    int m_role = -1;
    std::vector<QString> m_texts;
    // One byte a row: read on every comparison, where a bit vector's
    // shifts and masks cost more than the bytes.
    std::vector<unsigned char> m_isText;
};
