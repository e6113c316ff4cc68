/*
 * Keeps the values found for a program's options and renders the option table as aligned help
 * text. Lookups take the plain name and run it through the subclass's decorateOption, so the keys
 * in m_values must be decorated the same way. Until init has supplied a table, description returns
 * a null string.
 */
#include "OptionParser.h"

#include <QDebug>

namespace {
const int HELP_WIDTH = 80;
}

OptionParser::~OptionParser() = default;

void OptionParser::init(OptionItemDescription* table)
{
    // Values of an earlier table are dropped with it. Only the pointer is kept, so the table must
    // outlive the parser's use of it.
    m_table = table;
    m_values.clear();
}

bool OptionParser::isOptionSet(const QString& name) const
{
    return m_values.contains(decorateOption(name));
}

QString OptionParser::optionValue(const QString& name) const
{
    const auto it = m_values.constFind(decorateOption(name));
    if (it == m_values.constEnd()) {
        qWarning() << "OptionParser::optionValue: value was not set:" << name;
        return QString();
    }
    return it.value();
}

QString OptionParser::description() const
{
    if (!m_table)
        return QString();

    // The first pass finds the widest column. The 4 stands for two spaces and the angle brackets:
    // a six-character option taking a "number" needs 6 + 6 + 4 = 16.
    int columnWidth = 0;
    for (const OptionItemDescription* row = m_table; !row->name.isEmpty(); ++row) {
        int width = decorateOption(row->name).length();
        if (OptionItemDescription::takesValue(row->type))
            width += OptionItemDescription::returnStringForType(row->type).length() + 4;
        else
            width += 1;
        columnWidth = qMax(columnWidth, width);
    }

    QString text;
    for (const OptionItemDescription* row = m_table; !row->name.isEmpty(); ++row) {
        QString column = decorateOption(row->name) + QLatin1Char(' ');
        if (OptionItemDescription::takesValue(row->type))
            column += QLatin1Char('<') + OptionItemDescription::returnStringForType(row->type)
                + QLatin1String("> ");
        column = column.leftJustified(columnWidth, QLatin1Char(' '));

        if (column.length() + row->description.length() <= HELP_WIDTH) {
            text += column + QLatin1String(": ") + row->description + QLatin1Char('\n');
            continue;
        }
        const QStringList pieces = createChunks(row->description, HELP_WIDTH - column.length());
        text += column + QLatin1String(": ") + pieces.value(0) + QLatin1Char('\n');
        // The 2 covers ": ", so continuation lines start under the first word of the description.
        const QString indent(column.length() + 2, QLatin1Char(' '));
        for (int i = 1; i < pieces.size(); ++i)
            text += indent + pieces.at(i) + QLatin1Char('\n');
    }
    return text;
}

QStringList createChunks(const QString& text, int width)
{
    // The strict comparison below leaves room for the space after each word: at width 10, "aaaa
    // bbbb cc" gives "aaaa bbbb " with exactly 10 characters, then "cc ".
    QStringList words = text.split(QLatin1Char(' '));
    QStringList pieces;
    int next = 0;
    while (next < words.size()) {
        QString piece;
        while (next < words.size() && piece.length() + words.at(next).length() < width) {
            piece += words.at(next) + QLatin1Char(' ');
            ++next;
        }
        // A word at least as wide as the column would never fit: it stands
        // on a piece of its own rather than stalling the wrap.
        if (piece.isEmpty()) {
            piece = words.at(next) + QLatin1Char(' ');
            ++next;
        }
        pieces.append(piece);
    }
    return pieces;
}
