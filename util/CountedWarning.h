#pragma once

#include <QString>

// One warning for the many items of one answer that fail the same way: the
// text, the first item's detail and, when there were more, how many. An
// answer of a million such items would otherwise log a million lines.
// Logged when the object goes out of scope; nothing when no item was added.
class CountedWarning
{
public:
    explicit CountedWarning(const char* text);
    ~CountedWarning();
    CountedWarning(const CountedWarning&) = delete;
    CountedWarning& operator=(const CountedWarning&) = delete;

    void add(const QString& detail);
    int count() const { return m_count; }

private:
    const char* m_text;
    QString m_first;
    int m_count = 0;
};
