#include "DeezerWidget.h"

#include "ui_Deezer.h"

DeezerWidget::DeezerWidget(DCController*, QWidget* parent, QString* albumId)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_Deezer>())
{
    m_ui->setupUi(this);
    setAlbumAsLandingPage(albumId);
}

DeezerWidget::~DeezerWidget() = default;

void DeezerWidget::setAlbumAsLandingPage(QString* albumId)
{
    m_landingAlbum = albumId ? *albumId : QString();
}

void DeezerWidget::onSearchStarted(QString text)
{
    m_lastSearch = text;
}
