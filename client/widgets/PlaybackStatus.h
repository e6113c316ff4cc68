#pragma once

#include <QWidget>

class Room;

// The now-playing panel of the main window's top bar: the artwork, three
// lines of text, the elapsed time, a time line that seeks, the remaining
// time, and the shuffle and repeat buttons. It follows one room object for
// its whole life (the library controller's, whose players change) and
// refreshes its times every 500 ms from the room's last report. Shuffle
// and repeat go through the client's actions "shuffle", "cancelRepeat",
// "repeat" and "repeatOnce", which must be registered before the panel is
// made.
class PlaybackStatus : public QWidget
{
    Q_OBJECT
public:
    class PlaybackStatusPrivate;

    // The room is not owned; it is the library controller's room, which
    // lives as long as the client (the widget library lies below the
    // controller, so the main window hands over the room itself).
    PlaybackStatus(Room* room, QWidget* parent);

    QSize minimumSizeHint() const override;

signals:
    // A double click on the artwork.
    void artworkClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlaybackStatusPrivate* d;
};
