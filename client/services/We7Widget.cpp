/*
 * Forwards the we7 page's public calls to its private part and reads and writes a user's we7
 * account through StreamingCredentials.
 */
#include "We7Widget.h"

#include "DCController.h"
#include "StreamingCredentials.h"
#include "We7WidgetPrivate.h"

We7Widget::We7Widget(DCController* controller, QWidget* parent)
    : QWidget(parent)
    , d(new We7WidgetPrivate(this, controller))
{
    // Runs only now that d is set: start() comes back through tryLogin() to getWe7UserData(),
    // which reads d.
    d->start();
}

We7Widget::~We7Widget()
{
    // The private part has no QObject parent, so the page has to delete it.
    delete d;
}

DCController* We7Widget::controller() const
{
    return d->controller;
}

bool We7Widget::setWe7UserData(int userId, const UserData& data)
{
    // The name is remembered for the welcome text until the replica brings
    // the record back.
    if (d->controller && d->controller->master())
        d->lastStoredUsername = data.username;
    return StreamingCredentials::store(d->controller, userId,
                                       QLatin1String(StreamingCredentials::WE7_KEY), data);
}

We7Widget::UserData We7Widget::getWe7UserData(int userId)
{
    return StreamingCredentials::read(d->controller, userId,
                                      QLatin1String(StreamingCredentials::WE7_KEY));
}

void We7Widget::onSearchStarted(QString s)
{
    if (!s.isEmpty())
        d->showSpinner();
}
