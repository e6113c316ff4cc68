#pragma once

#include <QString>

// Logs " >>> name" when a scope is entered and " <<< name" when it is left.
class EntryExitLogger
{
public:
    explicit EntryExitLogger(const QString& name);
    ~EntryExitLogger();

    EntryExitLogger(const EntryExitLogger&) = delete;
    EntryExitLogger& operator=(const EntryExitLogger&) = delete;

private:
    QString m_name;
};
