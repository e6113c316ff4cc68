#pragma once

#include "Ticker.h"

#include <QList>
#include <QPropertyAnimation>
#include <QTimer>

class ElidedTextLabel;

// The ticker's rotation: the messages (the first is the one shown), the
// dwell timer, the two labels and the animations that slide them.
class Ticker::TickerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit TickerPrivate(Ticker* owner);

    // The labels show the first and the second message's subjects.
    void refreshLabels();
    // Sizes and places the labels and the slide for the ticker's size.
    void layoutLabels();

    Ticker* owner;
    QList<ClientMessagePtr> messages;
    QTimer dwellTimer;
    QPropertyAnimation outgoing;
    ElidedTextLabel* current = nullptr;
    QPropertyAnimation incoming;
    ElidedTextLabel* next = nullptr;
    QList<QPropertyAnimation*> animations;
    bool showMessages = false;

signals:
    void messageClicked(ClientMessagePtr message);

public slots:
    void onMessageClicked();
    void onShowPrefChanged(QVariant value);
    void onDwellTimeout();
    void onTransitionFinished();

private:
    ElidedTextLabel* makeLabel();
};
