#pragma once

#include <QHash>
#include <QRandomGenerator>
#include <QVector>

// What was last done for each of many keys (a refusal logged, a rescan
// asked), kept for at most `limit` keys. A key that comes when the memo is
// full takes the place of one picked at random: a memo emptied when full,
// or one that drops its oldest key, would forget every key of a peer that
// asks for a few more keys than it holds in turn, and log or act for each
// of them again; a random pick keeps most of them. Not thread-safe.
template<typename Key, typename Value> class BoundedMemo
{
public:
    explicit BoundedMemo(int limit)
        : limit(qMax(1, limit))
        // Seeded the same in every run: which key goes is reproducible.
        , random(quint32(limit))
    {
    }

    // The value kept for key, or null.
    const Value* find(const Key& key) const
    {
        const auto it = entries.constFind(key);
        return it == entries.constEnd() ? nullptr : &it.value().value;
    }

    // Keeps value for key, in place of a random key when the memo is full.
    void insert(const Key& key, const Value& value)
    {
        const auto it = entries.find(key);
        if (it != entries.end()) {
            it.value().value = value;
            return;
        }
        if (keys.size() >= limit) {
            const int slot = int(random.bounded(quint32(keys.size())));
            entries.remove(keys.at(slot));
            keys[slot] = key;
            entries.insert(key, Entry {value, slot});
            return;
        }
        entries.insert(key, Entry {value, keys.size()});
        keys.append(key);
    }

    void remove(const Key& key)
    {
        const auto it = entries.find(key);
        if (it == entries.end())
            return;
        // The last key moves into the freed slot.
        const int slot = it.value().slot;
        entries.erase(it);
        const Key last = keys.takeLast();
        if (slot < keys.size()) {
            keys[slot] = last;
            entries.find(last).value().slot = slot;
        }
    }

    int size() const { return keys.size(); }

private:
    struct Entry
    {
        Value value;
        int slot; // in keys
    };

    int limit;
    QRandomGenerator random;
    QHash<Key, Entry> entries;
    QVector<Key> keys;
};
