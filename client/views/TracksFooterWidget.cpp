/*
 * Lays out a button and its label in a row and turns a click into a playAll signal with an invalid
 * index.
 */
#include "TracksFooterWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

TracksFooterWidget::TracksFooterWidget(DCController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_button(new QToolButton(this))
    , m_label(new QLabel(tr("Play all tracks"), this))
{
    setObjectName(QStringLiteral("tracksFooterWidget"));
    m_button->setObjectName(QStringLiteral("playAllButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(m_button);
    layout->addWidget(m_label);
    // The stretch takes the spare width, keeping button and label together at the left.
    layout->addStretch();
    connect(m_button, &QToolButton::clicked, this, &TracksFooterWidget::onClicked);
}

void TracksFooterWidget::onClicked()
{
    emit playAll(QModelIndex());
}

void TracksFooterWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass gets its style sheet background and border only when its paintEvent draws
    // PE_Widget.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
