#include "ActionManager.h"

#include "PointerShutdownItem.h"
#include "ShutdownManager.h"

#include <QAction>
#include <QDebug>

#include <memory>
#include <vector>

namespace {

ActionManager* registry = nullptr;
// The shutdown list does not own its items: the registries' items are kept
// here. An item stays after its kill, which may itself still be running when
// a destructor asks for a new registry.
std::vector<std::unique_ptr<ShutdownManagerItem>> shutdownItems;

}

ActionManager* ActionManager::instance()
{
    if (!registry) {
        registry = new ActionManager;
        shutdownItems.emplace_back(createPointerShutdownItem(registry, 1));
        ShutdownManager::instance()->add(shutdownItems.back().get());
    }
    return registry;
}

ActionManager::~ActionManager()
{
    // Whatever asks for the registry after this (a destructor running after
    // the application quit) gets a fresh one, not freed memory.
    if (registry == this)
        registry = nullptr;
    const QMap<QString, QAction*> actions = m_actions;
    m_actions.clear();
    qDeleteAll(actions);
}

QAction* ActionManager::create(const QString& name, const QString& text)
{
    if (QAction* existing = m_actions.value(name))
        return existing;
    return add(name, new QAction(text, nullptr));
}

QAction* ActionManager::add(const QString& name, QAction* action)
{
    if (!action)
        return nullptr;
    if (m_actions.contains(name)) {
        qWarning() << "ActionManager::add: there is already an action for:" << name;
        qWarning() << "ActionManager::add: ignoring add";
        return action;
    }
    action->setParent(nullptr);
    m_actions.insert(name, action);
    return action;
}

QAction* ActionManager::get(const QString& name) const
{
    QAction* action = m_actions.value(name);
    if (!action)
        qWarning() << "ActionManager::get: failed to find action for key:" << name;
    return action;
}
