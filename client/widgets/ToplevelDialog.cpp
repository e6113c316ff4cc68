#include "ToplevelDialog.h"

#include "GuiHelpers.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>

ToplevelDialog::ToplevelDialog(QWidget* parent)
    : ToplevelWidget(parent)
{
    setWindowModality(Qt::ApplicationModal);
    resize(600, 400);
    setDialogWindowFlags(this);
}

ToplevelDialog::~ToplevelDialog()
{
    // Deleted while exec() runs (its parent or the application going away):
    // end the loop, and exec() sees through its guard that the dialog is gone.
    if (m_loop)
        m_loop->exit(0);
}

void ToplevelDialog::setModal(bool modal)
{
    setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
}

void ToplevelDialog::setCentralWidget(QWidget* widget)
{
    ToplevelWidget::setCentralWidget(widget);
    m_page = widget;
    if (widget)
        widget->installEventFilter(this);
}

bool ToplevelDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !m_page || watched != m_page.data())
        return false;
    if (m_loop)
        reject();
    else
        close();
    return true;
}

int ToplevelDialog::exec()
{
    if (m_loop) {
        qWarning("ToplevelDialog::exec: the dialog is already running");
        return -1;
    }
    // The loop lives on this stack, not in the dialog, so that a dialog
    // deleted while it runs leaves nothing behind for exec() to touch.
    QEventLoop loop;
    QPointer<ToplevelDialog> guard(this);
    m_loop = &loop;
    setVisible(true);
    const int result = loop.exec();
    if (guard.isNull())
        return 0;
    m_loop = nullptr;
    return result;
}

void ToplevelDialog::accept()
{
    done(1);
    emit accepted();
    emit finished(1);
}

void ToplevelDialog::reject()
{
    done(0);
    emit rejected();
    emit finished(0);
}

void ToplevelDialog::done(int result)
{
    if (m_loop)
        m_loop->exit(result);
}
