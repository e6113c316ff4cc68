#include "PageStack.h"

#include "BreadCrumb.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PageStack::PageStack(QWidget* parent)
    : QWidget(parent)
    , m_crumbLayout(new QHBoxLayout)
    , m_pageLayout(new QVBoxLayout)
{
    m_crumbLayout->setContentsMargins(0, 0, 0, 0);
    m_crumbLayout->setSpacing(0);
    m_crumbLayout->addStretch(0);
    auto* crumbBox = new QWidget(this);
    crumbBox->setLayout(m_crumbLayout);
    crumbBox->setObjectName(QStringLiteral("breadcrumbbox"));
    // The row keeps the crumbs' height; the page below takes the rest.
    crumbBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pageLayout->addWidget(crumbBox);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    setLayout(m_pageLayout);
}

PageStack::~PageStack()
{
    for (const Item& item : qAsConst(m_items)) {
        m_crumbLayout->removeWidget(item.first);
        item.first->deleteLater();
        m_pageLayout->removeWidget(item.second);
        item.second->deleteLater();
    }
}

void PageStack::pushPage(QWidget* page)
{
    if (!m_items.isEmpty())
        cover(top());
    auto* crumb = new BreadCrumb(page->property("PageName").toString());
    m_items.append(Item(crumb, page));
    m_crumbLayout->insertWidget(m_crumbLayout->count() - 1, crumb);
    connect(crumb, &BreadCrumb::clicked, this, &PageStack::onBreadCrumbClicked);
    bringUpTop();
    emit pageChanged();
}

void PageStack::pop()
{
    if (m_items.size() < 2)
        return;
    const Item item = m_items.takeLast();
    m_pageLayout->removeWidget(item.second);
    discard(item);
    bringUpTop();
    emit pageChanged();
}

void PageStack::popTo(BreadCrumb* crumb)
{
    int found = -1;
    for (int i = 0; i < m_items.size() && found < 0; ++i) {
        if (m_items.at(i).first == crumb)
            found = i;
    }
    if (found < 0)
        return;
    m_pageLayout->removeWidget(top());
    for (int i = found + 1; i < m_items.size(); ++i)
        discard(m_items.at(i));
    m_items.erase(m_items.begin() + found + 1, m_items.end());
    bringUpTop();
    emit pageChanged();
}

void PageStack::popAll()
{
    if (!m_items.isEmpty())
        popTo(m_items.first().first);
}

void PageStack::onBreadCrumbClicked()
{
    popTo(qobject_cast<BreadCrumb*>(sender()));
}

int PageStack::depth() const
{
    return m_items.size();
}

QWidget* PageStack::nthItem(unsigned long n) const
{
    return m_items.at(int(n)).second;
}

QWidget* PageStack::top() const
{
    return m_items.last().second;
}

void PageStack::cover(QWidget* page)
{
    m_pageLayout->removeWidget(page);
    // Out of the layout a page keeps its place and would show through
    // around the top page (or over the crumbs, when it never had a place).
    if (!page->isHidden()) {
        page->hide();
        m_covered.insert(page);
    }
}

void PageStack::bringUpTop()
{
    QWidget* page = top();
    m_pageLayout->addWidget(page);
    // Taken into the stack, a page is hidden until the layout shows it from
    // the event loop, and a hidden page cannot take the focus: show it now,
    // as the layout would (unless its owner hid it). A page the stack hid
    // under another comes back.
    const bool covered = m_covered.remove(page);
    if (covered || !(page->isHidden() && page->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        page->show();
    page->setFocus(Qt::OtherFocusReason);
    const int count = m_items.size();
    for (int i = count - 1; i >= 0; --i)
        m_items.at(i).first->setDepth(count - 1 - i);
    // The top crumb stays out of the chain, as it always has: n crumbs get
    // n - 2 links.
    for (int i = 0; i + 2 < count; ++i)
        QWidget::setTabOrder(m_items.at(i).first, m_items.at(i + 1).first);
}

void PageStack::discard(const Item& item)
{
    // Gone from sight at once, deleted later.
    m_covered.remove(item.second);
    item.second->hide();
    m_crumbLayout->removeWidget(item.first);
    item.first->deleteLater();
    item.second->deleteLater();
}
