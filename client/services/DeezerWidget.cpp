#include "DeezerWidget.h"

DeezerWidget::DeezerWidget(DCController*, QWidget* parent, QString* albumId)
    : QWidget(parent)
{
    setAlbumAsLandingPage(albumId);
}

void DeezerWidget::setAlbumAsLandingPage(QString* albumId)
{
    m_landingAlbum = albumId ? *albumId : QString();
}

void DeezerWidget::onSearchStarted(QString text)
{
    m_lastSearch = text;
}
