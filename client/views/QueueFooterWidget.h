#pragma once

#include <QWidget>

class DCController;
class QLabel;
class QToolButton;

// The footer of the room's queue page: a button and "Clear Queue", which
// asks for the room's queue to be emptied.
class QueueFooterWidget : public QWidget
{
    Q_OBJECT
public:
    QueueFooterWidget(DCController* controller, QWidget* parent = nullptr);

signals:
    // Only while the room has a player.
    void clearQueue();

protected:
    // Lets the application style sheet draw the footer's border.
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onClearQueue();

private:
    DCController* m_controller;
    QToolButton* m_button;
    QLabel* m_label;
};
