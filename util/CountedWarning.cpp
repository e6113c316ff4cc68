#include "CountedWarning.h"

#include "LogExcerpt.h"

#include <QDebug>

namespace {
// An item's detail is outside input: a short excerpt of it is enough.
const int COUNTED_WARNING_EXCERPT = 200;
}

CountedWarning::CountedWarning(const char* text)
    : m_text(text)
{
}

CountedWarning::~CountedWarning()
{
    if (m_count == 0)
        return;
    QDebug out = qWarning();
    out << m_text << m_first;
    if (m_count > 1)
        out.noquote() << QStringLiteral("(%1 times in this answer)").arg(m_count);
}

void CountedWarning::add(const QString& detail)
{
    if (m_count++ == 0)
        m_first = LogExcerpt::of(detail, 0, COUNTED_WARNING_EXCERPT);
}
