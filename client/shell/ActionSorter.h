#pragma once

class QAction;

// Orders actions by their text, ignoring case (the rooms menu).
class ActionSorter
{
public:
    bool operator()(const QAction* left, const QAction* right) const;
};
