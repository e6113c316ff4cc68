#pragma once

#include "client/model/ClientMessage.h"

#include <QWidget>

// A one-line strip that shows the subjects of system messages one after
// another: each stays for the dwell time, then slides out to the left while
// the next slides in from the right, for as long as two or more messages
// are held. Clicking a subject reports its message. Whether subjects show
// follows the setting desktop/show-ticker; the strip itself always shows.
class Ticker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int dwell READ dwell WRITE setDwell)
    Q_PROPERTY(int transition READ transition WRITE setTransition)
    Q_PROPERTY(bool showMessages READ showMessages WRITE setMessagesShown)
public:
    explicit Ticker(QWidget* parent = nullptr);
    ~Ticker() override;

    int dwell() const;
    // Sets the time a subject stays and starts dwelling.
    void setDwell(int ms);
    int transition() const;
    void setTransition(int ms);
    bool showMessages() const;

    class TickerPrivate;
    // For tests: the state behind the strip.
    TickerPrivate* state() const { return d; }

signals:
    void messageClicked(ClientMessagePtr message);

public slots:
    void addMessage(ClientMessagePtr message);
    void removeMessage(ClientMessagePtr message);
    void setMessagesShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TickerPrivate* d;
};
