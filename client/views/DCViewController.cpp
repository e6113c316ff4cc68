/*
 * Gives view controllers neutral defaults: no extra widgets, nothing deletable or queueable, and
 * play and search slots that do nothing. A subclass must supply the model and overrides just the
 * reactions its list needs.
 */
#include "DCViewController.h"

DCViewController::DCViewController(DCController* controller)
    : QObject(controller)
    , m_controller(controller)
{
}

DCViewController::~DCViewController() = default;

int DCViewController::enabledViews() const
{
    // 13 is 1 + 4 + 8, so the view modes 0, 2 and 3 are offered and mode 1 is not.
    return 13;
}

int DCViewController::defaultView() const
{
    return -1;
}

int DCViewController::viewFlags() const
{
    // GRID_EDGE_SPACE and GRID_SHOW_INFO together.
    return 3;
}

QString DCViewController::viewStateId() const
{
    return QString::fromLatin1(metaObject()->className());
}

DCViewController* DCViewController::controllerForView(DCController::ViewMode)
{
    return this;
}

QWidget* DCViewController::createFooterWidget() const
{
    return nullptr;
}

QWidget* DCViewController::createSearchWidget() const
{
    return nullptr;
}

void DCViewController::onClicked(const QModelIndex&)
{
}

void DCViewController::onDoubleClicked(const QModelIndex& index)
{
    // Virtual, so a subclass that overrides onPlay gets double clicks handled too.
    onPlay(index);
}

void DCViewController::onPlay(const QModelIndex&)
{
}

void DCViewController::onPlayNow(const QModelIndex&)
{
}

void DCViewController::onPlayNext(const QModelIndex&)
{
}

void DCViewController::onPlayLater(const QModelIndex&)
{
}

void DCViewController::onPlaySelection(const QVariantList&, int)
{
}

void DCViewController::onSearch(const QString&)
{
}

bool DCViewController::canDeleteIndex(const QModelIndex&) const
{
    return false;
}

bool DCViewController::canQueue(const QModelIndex&) const
{
    return false;
}

bool DCViewController::canEditQueue(const QModelIndex&) const
{
    return false;
}

bool DCViewController::confirmDelete(const QModelIndexList&)
{
    // Deletion goes ahead without a question unless a subclass asks one here.
    return true;
}

void DCViewController::deleteIndex(const QModelIndex&)
{
}
