#pragma once

#include "ToplevelWidget.h"

#include <QPointer>

class QEventLoop;

// The base of every dialog window: a ToplevelWidget that runs modally on an
// event loop of its own. exec() shows the window and returns 1 after accept()
// and 0 after reject(); a central page ends the dialog by calling one of them
// or by closing itself (taken as reject()). The window stays visible after
// exec() returns: the caller hides or deletes it.
class ToplevelDialog : public ToplevelWidget
{
    Q_OBJECT
public:
    explicit ToplevelDialog(QWidget* parent = nullptr);
    ~ToplevelDialog() override;

    // Application-modal when true, non-modal when false.
    void setModal(bool modal);

    // As ToplevelWidget's, and the dialog watches the page for its closing.
    void setCentralWidget(QWidget* widget) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void accepted();
    void rejected();
    // After accepted() or rejected(), with the result (1 or 0).
    void finished(int result);

public slots:
    virtual void accept();
    virtual void reject();
    // Shows the dialog and waits for accept() (1) or reject() (0); -1 when
    // the dialog is already running; 0 when it is deleted while it runs.
    int exec();

private:
    void done(int result);

    QEventLoop* m_loop = nullptr;
    QPointer<QWidget> m_page;
};
