#pragma once

#include "OptionItemDescription.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Holds an option table and the values parsed against it; the syntax of the
// options is left to the subclasses through decorateOption().
class OptionParser
{
public:
    OptionParser() = default;
    virtual ~OptionParser();
    OptionParser(const OptionParser&) = delete;
    OptionParser& operator=(const OptionParser&) = delete;

    virtual QString decorateOption(const QString& name) const = 0;

    // The table is the program's own static array and is never copied.
    void init(OptionItemDescription* table);
    bool isOptionSet(const QString& name) const;
    QString optionValue(const QString& name) const;
    QString description() const;

protected:
    OptionItemDescription* m_table = nullptr;
    // Decorated option, as it appeared on the command line, to its value.
    QMap<QString, QString> m_values;
};

// Word-wraps text into pieces for the help text; every word of a piece is
// followed by one space.
QStringList createChunks(const QString& text, int width);
