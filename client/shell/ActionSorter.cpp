/*
 * Compares action texts; equal texts give false, as std::sort requires.
 */
#include "ActionSorter.h"

#include <QAction>

bool ActionSorter::operator()(const QAction* left, const QAction* right) const
{
    return left->text().compare(right->text(), Qt::CaseInsensitive) < 0;
}
