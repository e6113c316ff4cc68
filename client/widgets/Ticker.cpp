/*
 * Rotates a list of messages through two labels. The dwell timer's timeout starts both slides at
 * once; when the outgoing one finishes, the labels swap roles, the first message moves to the end
 * of the list and the timer starts again, which closes the cycle. With fewer than two messages the
 * cycle stops until addMessage or setDwell starts the timer again.
 */
#include "Ticker.h"

#include "ElidedTextLabel.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TickerPrivate.h"

#include <QDebug>
#include <QPainter>
#include <QStyleOption>

namespace {

const int DEFAULT_DWELL = 2000;
const int DEFAULT_TRANSITION = 3000;

}

Ticker::TickerPrivate::TickerPrivate(Ticker* owner)
    : QObject(owner)
    , owner(owner)
    , animations{&outgoing, &incoming}
{
    const Settings::Key showTicker = Settings::SECTION_DESKTOP + Settings::SHOW_TICKER;
    showMessages = Settings::getValue<bool>(showTicker);
    Settings::connectSettingChanged(showTicker, this, SLOT(onShowPrefChanged(QVariant)));
    for (QPropertyAnimation* animation : qAsConst(animations)) {
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setPropertyName("pos");
        animation->setDuration(DEFAULT_TRANSITION);
    }
    connect(&dwellTimer, &QTimer::timeout, this, &TickerPrivate::onDwellTimeout);
    dwellTimer.setSingleShot(true);
    dwellTimer.setInterval(DEFAULT_DWELL);
    connect(&outgoing, &QPropertyAnimation::finished, this, &TickerPrivate::onTransitionFinished);
    // The labels come after the setting is read, since makeLabel takes their visibility from
    // showMessages.
    current = makeLabel();
    next = makeLabel();
}

ElidedTextLabel* Ticker::TickerPrivate::makeLabel()
{
    auto* label = new ElidedTextLabel(owner);
    label->setFixedSize(owner->size());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setVisible(showMessages);
    connect(label, &ElidedTextLabel::clicked, this, &TickerPrivate::onMessageClicked);
    return label;
}

void Ticker::TickerPrivate::refreshLabels()
{
    current->setText(messages.isEmpty() ? QString() : messages.first()->subject());
    next->setText(messages.size() < 2 ? QString() : messages.at(1)->subject());
}

void Ticker::TickerPrivate::layoutLabels()
{
    const QSize size = owner->size();
    current->setFixedSize(size);
    next->setFixedSize(size);
    current->move(0, 0);
    next->move(size.width(), 0);
    outgoing.setStartValue(QPoint(0, 0));
    outgoing.setEndValue(QPoint(-size.width(), 0));
    incoming.setStartValue(QPoint(size.width(), 0));
    incoming.setEndValue(QPoint(0, 0));
}

void Ticker::TickerPrivate::onMessageClicked()
{
    if (messages.isEmpty())
        return;
    // Both labels are connected to this slot, so the sender tells which message was clicked.
    if (sender() == current) {
        emit messageClicked(messages.first());
    } else if (sender() == next) {
        if (messages.size() >= 2)
            emit messageClicked(messages.at(1));
    } else {
        qDebug() << "TickerPrivate::onMessageClicked: failed to find message for label:" << sender();
    }
}

void Ticker::TickerPrivate::onShowPrefChanged(QVariant value)
{
    owner->setMessagesShown(value.toBool());
}

void Ticker::TickerPrivate::onDwellTimeout()
{
    // Messages may have been removed since the timer was started; a lone one stays in place.
    if (messages.size() < 2)
        return;
    refreshLabels();
    // The targets are set for each slide because the labels swap roles after every transition.
    outgoing.setTargetObject(current);
    incoming.setTargetObject(next);
    outgoing.start();
    incoming.start();
}

void Ticker::TickerPrivate::onTransitionFinished()
{
    // The label that slid in is the one shown now.
    std::swap(current, next);
    if (messages.size() < 2)
        return;
    // [A, B, C] becomes [B, C, A]: the label that slid in already shows B, so the refresh changes
    // only the one out of view, which takes C.
    messages.append(messages.takeFirst());
    refreshLabels();
    dwellTimer.start();
}

Ticker::Ticker(QWidget* parent)
    : QWidget(parent)
    , d(new TickerPrivate(this))
{
    connect(d, &TickerPrivate::messageClicked, this, &Ticker::messageClicked);
}

Ticker::~Ticker() = default;

int Ticker::dwell() const
{
    return d->dwellTimer.interval();
}

void Ticker::setDwell(int ms)
{
    d->dwellTimer.setInterval(ms);
    d->dwellTimer.start();
}

int Ticker::transition() const
{
    return d->outgoing.duration();
}

void Ticker::setTransition(int ms)
{
    // Both slides need the same duration: onTransitionFinished listens to the outgoing one alone
    // and takes the incoming one as done too.
    for (QPropertyAnimation* animation : qAsConst(d->animations))
        animation->setDuration(ms);
}

bool Ticker::showMessages() const
{
    return d->showMessages;
}

void Ticker::setMessagesShown(bool shown)
{
    d->showMessages = shown;
    d->current->setVisible(shown);
    d->next->setVisible(shown);
}

void Ticker::addMessage(ClientMessagePtr message)
{
    d->messages.append(message);
    d->refreshLabels();
    // Starting a running timer begins its wait anew, so a new message prolongs the stay of the
    // subject on show.
    d->dwellTimer.start();
}

void Ticker::removeMessage(ClientMessagePtr message)
{
    d->messages.removeAll(message);
    d->refreshLabels();
}

void Ticker::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass gets its style sheet background only by asking the style for it.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void Ticker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // This also gives the slides their start and end points, which the constructor leaves unset.
    d->layoutLabels();
}
