#pragma once

#include "StreamingUserData.h"

#include <QWidget>

class DCController;

// The we7 page of the library area: the charts (top tracks, albums and
// artists), new releases, featured and decades radio and the search
// results, with drill-downs into an album's tracks and an artist's
// discography. Everything goes through the we7 client; when it fails, the
// page checks the internet connection and shows its error page until the
// connection is back.
class We7Widget : public QWidget
{
    Q_OBJECT
public:
    using UserData = StreamingUserData;
    class We7WidgetPrivate;

    explicit We7Widget(DCController* controller, QWidget* parent = nullptr);
    ~We7Widget() override;

    DCController* controller() const;

    // The we7 account of a system user, kept in the user's data on the
    // master (see StreamingCredentials).
    bool setWe7UserData(int userId, const UserData& data);
    UserData getWe7UserData(int userId);

    // For tests: the page's state.
    We7WidgetPrivate* state() const { return d; }

public slots:
    // A search was sent: the page shows its spinner over the tabs.
    void onSearchStarted(QString s);

private:
    We7WidgetPrivate* d;
};
