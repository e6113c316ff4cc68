/*
 * Logs from constructor and destructor, so early returns are covered too.
 */
#include "EntryExitLogger.h"

#include <QDebug>

EntryExitLogger::EntryExitLogger(const QString& name)
    : m_name(name)
{
    qDebug() << " >>> " << m_name;
}

EntryExitLogger::~EntryExitLogger()
{
    qDebug() << " <<< " << m_name;
}
