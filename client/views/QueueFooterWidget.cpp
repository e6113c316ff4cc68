/*
 * Turns a click on the button into the clearQueue signal, leaving the clearing itself to whoever
 * is connected.
 */
#include "QueueFooterWidget.h"

#include "DCController.h"
#include "Node.h"
#include "Room.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

QueueFooterWidget::QueueFooterWidget(DCController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_button(new QToolButton(this))
    , m_label(new QLabel(tr("Clear Queue"), this))
{
    m_button->setObjectName(QStringLiteral("clearQueueButn"));
    auto* layout = new QHBoxLayout;
    layout->setSpacing(6);
    layout->addWidget(m_button);
    layout->addWidget(m_label);
    layout->addStretch();
    setLayout(layout);
    connect(m_button, &QToolButton::clicked, this, &QueueFooterWidget::onClearQueue);
}

void QueueFooterWidget::onClearQueue()
{
    // The room is asked at click time, not at construction, so the test follows later changes of
    // room or player.
    if (m_controller && m_controller->room()->node()) {
        emit clearQueue();
        return;
    }
    qDebug() << "QueueFooterWidget: unable to find node for id";
}

void QueueFooterWidget::paintEvent(QPaintEvent*)
{
    // A QWidget subclass with its own class name gets style sheet backgrounds and borders only if
    // it draws PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
