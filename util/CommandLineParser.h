#pragma once

#include "OptionParser.h"

// Options written as two hyphens and the name, each followed by its value
// when its type takes one.
class CommandLineParser : public OptionParser
{
public:
    QString decorateOption(const QString& name) const override;
    // The number of options found, 0 without a table, -1 on a missing or
    // ill-typed value.
    int parse(const QStringList& arguments);
};
