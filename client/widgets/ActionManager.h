#pragma once

#include <QMap>
#include <QString>

class QAction;

// The process-wide registry of named actions: one action drives a menu
// entry, a shortcut and a button, and they share its enabled and checked
// state. The registry owns its actions and is deleted, with them, by the
// shutdown list when the application quits. Main thread only.
class ActionManager
{
public:
    // The registry, created on first use. After the shutdown list has
    // deleted it, the next call starts an empty one.
    static ActionManager* instance();

    // The action registered under name; a new one with text and no parent
    // when the name is free (the text of an existing action is kept).
    QAction* create(const QString& name, const QString& text);
    // Registers action under name and takes it over; when the name is taken
    // it logs, stores nothing and the caller keeps the action.
    QAction* add(const QString& name, QAction* action);
    // The action registered under name, or null with a warning.
    QAction* get(const QString& name) const;

    ~ActionManager();

private:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    QMap<QString, QAction*> m_actions;
};
