#pragma once

// An entry of the ordered shutdown: kill() tears its object down; items with
// a lower priority number are killed first.
class ShutdownManagerItem
{
public:
    explicit ShutdownManagerItem(int priority)
        : m_priority(priority)
    {
    }
    // Virtual so that whoever owns an item may delete it through this base.
    virtual ~ShutdownManagerItem() = default;

    int priority() const { return m_priority; }
    virtual void kill() = 0;

    bool operator<(const ShutdownManagerItem& other) const { return m_priority < other.m_priority; }

private:
    int m_priority;
};
