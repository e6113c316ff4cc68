/*
 * Forms the thin outer shell of the Deezer page: the work goes to the private object, accounts go
 * to StreamingCredentials under the Deezer key. The sign-in runner is one value shared by all
 * pages.
 */
#include "DeezerWidget.h"

#include "DeezerSignInDialog.h"
#include "DeezerWidgetPrivate.h"
#include "StreamingCredentials.h"

namespace {
DeezerWidget::SignInRunner& deezerSignInRunner()
{
    // Built on first use, so it is ready however early it is asked for. The reference returned
    // lets setSignInRunner() replace it.
    static DeezerWidget::SignInRunner runner = &DeezerSignInDialog::run;
    return runner;
}
}

DeezerWidget::DeezerWidget(DCController* controller, QWidget* parent, QString* landingAlbumId)
    : QWidget(parent)
    , d(new DeezerWidgetPrivate(controller, this, landingAlbumId))
{
    d->build();
}

DeezerWidget::~DeezerWidget()
{
    delete d;
}

DCController* DeezerWidget::controller() const
{
    return d->controller;
}

bool DeezerWidget::setDeezerUserData(int userId, const UserData& data)
{
    return StreamingCredentials::store(d->controller, userId,
                                       QLatin1String(StreamingCredentials::DEEZER_KEY), data);
}

DeezerWidget::UserData DeezerWidget::getDeezerUserData(int userId)
{
    return StreamingCredentials::read(d->controller, userId,
                                      QLatin1String(StreamingCredentials::DEEZER_KEY));
}

void DeezerWidget::setSignInRunner(SignInRunner runner)
{
    deezerSignInRunner() = std::move(runner);
}

DeezerWidget::SignInRunner DeezerWidget::signInRunner()
{
    return deezerSignInRunner();
}

void DeezerWidget::setAlbumAsLandingPage(QString* albumId)
{
    // A null pointer or an empty id leaves the page as it is.
    if (albumId && !albumId->isEmpty())
        d->setAlbumAsLandingPage(albumId);
}

void DeezerWidget::onSearchStarted(const QString&)
{
}
