/*
 * Reads a column once under one role, keeping the text values and a numeric prefix of each for
 * fast comparison.
 */
#include "ColumnSortTexts.h"

#include <QAbstractItemModel>
#include <QVariant>

ColumnSortTexts::ColumnSortTexts(const QAbstractItemModel* model, int column, int role)
    : m_built(true)
    , m_role(role)
{
    const int rows = model->rowCount();
    m_texts.resize(size_t(rows));
    m_prefixes.resize(size_t(rows));
    m_isText.resize(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const QVariant value = model->index(row, column).data(role);
        // The row keeps its zero mark, so isText() turns it away.
        if (value.userType() != QMetaType::QString)
            continue;
        m_isText[size_t(row)] = true;
        m_texts[size_t(row)] = value.toString();
        m_prefixes[size_t(row)] = prefixOf(m_texts[size_t(row)]);
    }
}

ColumnSortTexts::Prefix ColumnSortTexts::prefixOf(const QString& text)
{
    Prefix prefix;
    const int size = text.size();
    const QChar* units = text.constData();
    for (int i = 0; i < 8; ++i) {
        // Padding with 0 puts a text before its extensions: "ab" gives a high half of
        // 0x0061006200000000, below 0x0061006200630000 for "abc".
        const quint64 unit = i < size ? units[i].unicode() : 0;
        quint64& half = i < 4 ? prefix.high : prefix.low;
        half = half << 16 | unit;
    }
    return prefix;
}
