/*
 * Remembers the last search term and the chosen category, and sends both to requestSearch. A new
 * text replaces the term and a click on a radio button replaces the category; both paths end in
 * doSearch, which also announces the term through searchStarted. Each button carries its category
 * as a property, so a single slot serves them all.
 */
#include "StreamingViewController.h"

#include <QHBoxLayout>
#include <QRadioButton>

namespace {
const char* const STREAMING_CATEGORY_PROPERTY = "category";
}

StreamingViewController::StreamingViewController(DCController* controller, const QString& searchKindName)
    : DCViewController(controller)
    , m_searchKindName(searchKindName)
    , m_category(QStringLiteral("tracks"))
{
}

QAbstractItemModel* StreamingViewController::model() const
{
    return nullptr;
}

int StreamingViewController::enabledViews() const
{
    return 0;
}

int StreamingViewController::defaultView() const
{
    return DCController::OtherPageMode;
}

QWidget* StreamingViewController::createSearchWidget() const
{
    auto* widget = new QWidget;
    widget->setObjectName(m_searchKindName);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 10, 0);
    const QList<QPair<QString, QString>> kinds {{QStringLiteral("Tracks"), QStringLiteral("tracks")},
                                                {QStringLiteral("Albums"), QStringLiteral("albums")},
                                                {QStringLiteral("Artists"), QStringLiteral("artists")}};
    for (const auto& kind : kinds) {
        // Untranslated: the service's own names of its categories.
        auto* button = new QRadioButton(kind.first, widget);
        button->setProperty(STREAMING_CATEGORY_PROPERTY, kind.second);
        // Checking a button in code emits toggled but not clicked, so building the widget starts
        // no search.
        button->setChecked(kind.second == kinds.first().second);
        layout->addWidget(button);
        connect(button, &QRadioButton::clicked, this, &StreamingViewController::onCategoryClicked);
    }
    return widget;
}

void StreamingViewController::onSearch(const QString& text)
{
    m_term = text;
    doSearch(text);
}

void StreamingViewController::doSearch(const QString& s)
{
    requestSearch(s, m_category);
    emit searchStarted(s);
}

void StreamingViewController::onCategoryClicked()
{
    // Null when the slot is called directly and not by a signal; there is no button to read then.
    if (!sender())
        return;
    m_category = sender()->property(STREAMING_CATEGORY_PROPERTY).toString();
    // Before the first search the click just sets the category, which the next onSearch uses.
    if (!m_term.isEmpty())
        doSearch(m_term);
}
