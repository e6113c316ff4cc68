#pragma once

#include <QHash>

#include <list>
#include <utility>

// What was last done for each of many keys (a refusal logged, a rescan
// asked), kept for at most `limit` keys. The keys kept are the most
// recently put or found: a peer going round any number of keys no more
// than the limit is told once, however many other keys came before. Not
// thread-safe.
template<typename Key, typename Value> class BoundedMemo
{
public:
    explicit BoundedMemo(int limit)
        : limit(limit < 1 ? 1 : limit)
    {
    }

    // The value kept for key, or null; a key found counts as recent.
    const Value* find(const Key& key) const
    {
        const auto it = entries.constFind(key);
        if (it == entries.constEnd())
            return nullptr;
        order.splice(order.begin(), order, it.value());
        return &it.value()->second;
    }

    // Keeps value for key, in place of the least recent key when full.
    void insert(const Key& key, const Value& value)
    {
        const auto it = entries.find(key);
        if (it != entries.end()) {
            it.value()->second = value;
            order.splice(order.begin(), order, it.value());
            return;
        }
        if (entries.size() >= limit) {
            entries.remove(order.back().first);
            order.pop_back();
        }
        order.emplace_front(key, value);
        entries.insert(key, order.begin());
    }

    void remove(const Key& key)
    {
        const auto it = entries.find(key);
        if (it == entries.end())
            return;
        order.erase(it.value());
        entries.erase(it);
    }

    int size() const { return entries.size(); }

private:
    using Order = std::list<std::pair<Key, Value>>;

    int limit;
    // Most recent first; splicing keeps every iterator valid.
    mutable Order order;
    QHash<Key, typename Order::iterator> entries;
};
