#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

class DCController;
class DCViewController;
class QLabel;

// The small modal dialog that asks how to play an item or a whole group:
// now, next, at the end of the queue, or in place of the queue. The choices
// go to the view controller active when the pop-up opened, with the index
// given; with play-all they go to its onPlayAll. It deletes itself once
// closed.
class QueuePopUp : public QDialog
{
    Q_OBJECT
public:
    // The index may be invalid (all tracks of the list, with play-all).
    QueuePopUp(const QModelIndex& index, DCController* controller, bool playAll,
               QWidget* parent = nullptr);
    ~QueuePopUp() override;

    void setTitle(QString text);

protected:
    // Opens centred over the window that was active.
    void showEvent(QShowEvent* event) override;

private slots:
    void playNow();
    void playNext();
    void playLater();
    void replaceQueue();

private:
    // What the pop-up asks about is gone: the page was replaced, or the row
    // left the list. Nothing is played then.
    bool isGone() const;
    // Hands the choice to the view controller: onPlayAll with the position
    // under play-all, else the slot given.
    void choose(int position, void (DCViewController::*single)(const QModelIndex&));

    // A copy that follows the model: the shell's own index may be reused or
    // left stale by a model reset while the pop-up is open.
    QPersistentModelIndex m_index;
    // An index invalid from the start stands for the whole list; one that
    // became invalid means its row is gone.
    bool m_indexWasValid;
    bool m_playAll;
    QLabel* m_title;
    // The shell may replace (and delete) the view controller while the
    // pop-up is open.
    QPointer<DCViewController> m_viewController;
    DCController* m_controller;
    // The window the pop-up opens over: active when it was made, as a modal
    // window deactivates it on showing.
    QPointer<QWidget> m_activeWindow;
};
