#pragma once

#include <QModelIndex>
#include <QWidget>

class DCController;
class QLabel;
class QToolButton;

// The footer of the tracks page: a button and "Play all tracks", which asks
// for all tracks shown to be played.
class TracksFooterWidget : public QWidget
{
    Q_OBJECT
public:
    TracksFooterWidget(DCController* controller, QWidget* parent = nullptr);

signals:
    // With an invalid index: the whole list.
    void playAll(QModelIndex index);

protected:
    // Lets the application style sheet draw the footer's border.
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onClicked();

private:
    DCController* m_controller;
    QToolButton* m_button;
    QLabel* m_label;
};
