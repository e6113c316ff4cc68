/*
 * Offers the ways to play an item or group and passes the chosen one to the view controller
 * remembered at construction. The button slots all end in choose(), which first checks isGone(),
 * then calls either onPlayAll or the single-item slot and closes. Signals from the view controller
 * and the model close the dialog early when its subject disappears.
 */
#include "QueuePopUp.h"

#include "DCController.h"
#include "DCViewController.h"
#include "Room.h"
#include "TracksListProxyController.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

QueuePopUp::QueuePopUp(const QModelIndex& index, DCController* controller, bool playAll,
                       QWidget* parent)
    : QDialog(parent)
    , m_index(index)
    , m_indexWasValid(index.isValid())
    , m_playAll(playAll)
    , m_title(new QLabel)
    , m_viewController(controller ? controller->currentViewController() : nullptr)
    , m_controller(controller)
    , m_activeWindow(QApplication::activeWindow())
{
    // The count is read once, so the buttons on offer do not change while the pop-up is open. An
    // empty queue leaves Play Now and Cancel, one entry adds Play Next, and two or more show all
    // five.
    const int queued = m_controller ? m_controller->room()->queueCount() : 0;
    // Closed is done with: each choice opens a new pop-up.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedWidth(250);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(6);

    auto* now = new QPushButton(tr("Play Now"));
    auto* next = new QPushButton(tr("Play Next"));
    auto* later = new QPushButton(tr("Add to end of Queue"));
    auto* replace = new QPushButton(tr("Replace Queue"));
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setProperty("color", QStringLiteral("dark"));

    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("queueObjectName"));
    m_title->setWordWrap(true);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    layout->addWidget(m_title);
    layout->addSpacing(15);
    layout->addWidget(now);
    layout->addWidget(next);
    layout->addWidget(later);
    layout->addWidget(replace);
    layout->addSpacing(15);
    layout->addWidget(cancel);
    // Shown or not only once they are children: a parentless button shown
    // would open as a window of its own.
    next->setVisible(queued > 0);
    later->setVisible(queued > 1);
    replace->setVisible(queued > 1);

    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(now, &QPushButton::clicked, this, &QueuePopUp::playNow);
    connect(next, &QPushButton::clicked, this, &QueuePopUp::playNext);
    connect(later, &QPushButton::clicked, this, &QueuePopUp::playLater);
    connect(replace, &QPushButton::clicked, this, &QueuePopUp::replaceQueue);

    setWindowModality(Qt::ApplicationModal);
    setModal(true);

    // Once what it asks about is gone, the pop-up goes too.
    if (m_viewController)
        connect(m_viewController.data(), &QObject::destroyed, this, &QWidget::close);
    // An index invalid from the start has no model, so a play-all pop-up for the whole list
    // watches the view controller alone.
    if (const QAbstractItemModel* model = m_index.model()) {
        const auto closeIfGone = [this] {
            if (isGone())
                close();
        };
        // Qt updates persistent indexes before it emits these signals, so isGone() already sees
        // whether the row survived. Removing other rows leaves the pop-up open.
        connect(model, &QAbstractItemModel::rowsRemoved, this, closeIfGone);
        connect(model, &QAbstractItemModel::modelReset, this, closeIfGone);
        connect(model, &QAbstractItemModel::layoutChanged, this, closeIfGone);
        connect(model, &QObject::destroyed, this, &QWidget::close);
    }
}

QueuePopUp::~QueuePopUp() = default;

void QueuePopUp::setTitle(QString text)
{
    m_title->setText(text);
}

void QueuePopUp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // centring again then would undo a move.
    if (event->spontaneous())
        return;
    // The title may have changed the height since the layout last set it.
    adjustSize();
    if (!m_activeWindow || m_activeWindow == this)
        return;
    // Centring works on frames in screen coordinates: over a window 1000 wide at x 100, the 250
    // wide pop-up gets its left edge at 475.
    QRect frame = frameGeometry();
    frame.moveCenter(m_activeWindow->frameGeometry().center());
    move(frame.topLeft());
}

void QueuePopUp::playNow()
{
    // The position is used under play-all and the slot for a single item, so both arguments must
    // mean the same choice.
    choose(PlayPosition::PLAY_NOW, &DCViewController::onPlayNow);
}

void QueuePopUp::playNext()
{
    choose(PlayPosition::PLAY_NEXT, &DCViewController::onPlayNext);
}

void QueuePopUp::playLater()
{
    choose(PlayPosition::PLAY_LATER, &DCViewController::onPlayLater);
}

void QueuePopUp::replaceQueue()
{
    choose(PlayPosition::REPLACE_QUEUE, &DCViewController::onPlay);
}

bool QueuePopUp::isGone() const
{
    return !m_viewController || (m_indexWasValid && !m_index.isValid());
}

void QueuePopUp::choose(int position, void (DCViewController::*single)(const QModelIndex&))
{
    if (isGone()) {
        close();
        return;
    }
    // A separate copy keeps the argument steady if the call changes the model and m_index with it.
    const QModelIndex index = m_index;
    if (m_playAll) {
        auto* tracks = qobject_cast<TracksListProxyController*>(m_viewController.data());
        if (!tracks)
            return;
        tracks->onPlayAll(index, position);
    } else {
        (m_viewController.data()->*single)(index);
    }
    close();
}
