#pragma once

#include <QWidget>

#include <memory>

class DCController;
class Ui_Deezer;

// The Deezer page. Stands in for the full page until it is built: it sets
// up the page's form and keeps the album it lands on and the last search it
// was asked to run.
class DeezerWidget : public QWidget
{
    Q_OBJECT
public:
    // albumId: the album to land on; null or empty for the start page.
    DeezerWidget(DCController* controller, QWidget* parent, QString* albumId);
    ~DeezerWidget() override;

    void setAlbumAsLandingPage(QString* albumId);
    QString landingAlbum() const { return m_landingAlbum; }
    QString lastSearch() const { return m_lastSearch; }

public slots:
    void onSearchStarted(QString text);

private:
    std::unique_ptr<Ui_Deezer> m_ui;
    QString m_landingAlbum;
    QString m_lastSearch;
};
