/*
 * Makes a button that holds a depth and signals every write of it; the updater it owns is given
 * that signal.
 */
#include "BreadCrumb.h"

#include "StyleSheetUpdater.h"

BreadCrumb::BreadCrumb(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_updater(new StyleSheetUpdater(this, SIGNAL(depthChanged())))
{
    setObjectName(QStringLiteral("breadcrumb"));
}

BreadCrumb::~BreadCrumb()
{
    delete m_updater;
}

int BreadCrumb::depth() const
{
    return m_depth;
}

void BreadCrumb::setDepth(int depth)
{
    m_depth = depth;
    emit depthChanged();
}
