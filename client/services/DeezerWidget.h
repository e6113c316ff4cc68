#pragma once

#include "StreamingUserData.h"

#include <QWidget>

#include <functional>

class DCController;

// The Deezer page of the library area. Its own side bar switches between
// the Deezer charts, the editorial picks, the radio channels and the
// signed-in user's library; search results, an album and an artist show in
// the same area. The page follows the selected system user's Deezer
// account, refreshes every ten minutes and, when Deezer fails, checks the
// internet connection and shows its error page until the connection is
// back.
class DeezerWidget : public QWidget
{
    Q_OBJECT
public:
    using UserData = StreamingUserData;
    class DeezerWidgetPrivate;
    // Runs the sign-in dialog for the page modally; whether a login was
    // confirmed.
    using SignInRunner = std::function<bool(DeezerWidget* page)>;

    // landingAlbumId: the album to show first; may point to an empty
    // string, and is read during construction only.
    DeezerWidget(DCController* controller, QWidget* parent, QString* landingAlbumId);
    ~DeezerWidget() override;

    DCController* controller() const;

    // The Deezer account of a system user, kept in the user's data on the
    // master (see StreamingCredentials).
    bool setDeezerUserData(int userId, const UserData& data);
    UserData getDeezerUserData(int userId);

    // The sign-in dialog the pages run, DeezerSignInDialog unless another
    // was set; without one, signing in does nothing.
    static void setSignInRunner(SignInRunner runner);
    static SignInRunner signInRunner();

    // For tests: the page's state.
    DeezerWidgetPrivate* state() const { return d; }

public slots:
    // Shows the album of that id; an id that is not a positive number is
    // ignored.
    void setAlbumAsLandingPage(QString* albumId);
    void onSearchStarted(const QString& text);

private:
    DeezerWidgetPrivate* d;
};
