#pragma once

#include <QFlags>

// Which border lines a table layout draws.
namespace TableBorders {

enum BorderFlag {
    Vertical = 1,   // lines between columns
    Horizontal = 2, // lines between rows
    Outline = 4,    // the table's background outlined with the table pen
};
Q_DECLARE_FLAGS(BorderFlags, BorderFlag)

}

Q_DECLARE_OPERATORS_FOR_FLAGS(TableBorders::BorderFlags)
