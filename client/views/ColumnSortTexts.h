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
    // Whether the left row's text comes before the right one's as
    // QString::compare with Qt::CaseSensitive orders them (code unit by
    // code unit, a text before the longer ones it begins). Both rows must
    // be texts.
    bool caseSensitiveLess(int left, int right) const
    {
        const Prefix& l = m_prefixes[size_t(left)];
        const Prefix& r = m_prefixes[size_t(right)];
        if (l.high != r.high)
            return l.high < r.high;
        if (l.low != r.low)
            return l.low < r.low;
        return text(left).compare(text(right), Qt::CaseSensitive) < 0;
    }

private:
    // A text's first eight code units, four in each half, the first unit
    // highest, the units past the text's end 0. Where two prefixes differ
    // they order the texts as their first units do, a text's end included
    // (a shorter text is lower than one that goes on where it ended); equal
    // prefixes leave the order to the texts. Most pairs of a sort differ
    // there, and the prefixes lie side by side, where each text is a heap
    // block of its own that a comparison would have to load.
    struct Prefix
    {
        quint64 high = 0;
        quint64 low = 0;
    };
    static Prefix prefixOf(const QString& text);

    bool m_built = false;
    int m_role = -1;
    std::vector<QString> m_texts;
    std::vector<Prefix> m_prefixes;
    // One byte a row: read on every comparison, where a bit vector's
    // shifts and masks cost more than the bytes.
    std::vector<unsigned char> m_isText;
};
