#pragma once

#include <QString>

// One row of a program's option table. A table is a plain static array of
// rows whose end is marked by a row with an empty name.
struct OptionItemDescription
{
    enum OptionItemType
    {
        NONE = 0,
        NUMBER = 1,
        STRING = 2,
        BOOL = 3,
        DOTTED_QUAD = 4
    };

    QString name;
    QString description;
    OptionItemType type;

    static QString returnStringForType(OptionItemType type);
    static bool canConvertToType(const QString& value, OptionItemType type);
    static OptionItemType returnTypeForString(QString text);
    // Whether an option of this type is followed by a value.
    static bool takesValue(OptionItemType type);
};
