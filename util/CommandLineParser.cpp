/*
 * Walks the option table and searches the arguments for each row, not the other way round.
 * Arguments that match no row therefore pass unreported, and of a repeated option the first
 * occurrence counts. Values are stored under the decorated name, hyphens included.
 */
#include "CommandLineParser.h"

#include <QDebug>

QString CommandLineParser::decorateOption(const QString& name) const
{
    return QLatin1String("--") + name;
}

int CommandLineParser::parse(const QStringList& arguments)
{
    if (!m_table)
        return 0;
    m_values.clear();

    // A row with an empty name ends the table.
    for (const OptionItemDescription* row = m_table; !row->name.isEmpty(); ++row) {
        const QString option = decorateOption(row->name);
        const int at = arguments.indexOf(option);
        if (at < 0)
            continue;
        if (!OptionItemDescription::takesValue(row->type)) {
            m_values.insert(option, QString(""));
            continue;
        }
        if (at + 1 >= arguments.size()) {
            qWarning() << "CommandLineParser::parse: not enough arguments for option:" << option;
            // Options stored by earlier rows stay in m_values.
            return -1;
        }
        const QString value = arguments.at(at + 1);
        if (!OptionItemDescription::canConvertToType(value, row->type)) {
            qWarning() << "CommandLineParser::parse: command line option is of incorrect type";
            return -1;
        }
        m_values.insert(option, value);
    }
    return m_values.size();
}
