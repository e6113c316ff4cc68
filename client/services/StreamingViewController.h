#pragma once

#include "DCViewController.h"

// What the we7 and Deezer view controllers share: the service's page is the
// view (no model, none of the shell's list views), and the shell's search
// text becomes a search of the service's client in the category chosen in
// the search-kind widget beside the search field ("tracks" at first).
class StreamingViewController : public DCViewController
{
    Q_OBJECT
public:
    QAbstractItemModel* model() const override;
    int enabledViews() const override;
    int defaultView() const override;
    // Three radio buttons, "Tracks" selected whatever the category held;
    // the caller owns the widget.
    QWidget* createSearchWidget() const override;

    QString searchTerm() const { return m_term; }
    QString searchCategory() const { return m_category; }

public slots:
    void onSearch(const QString& text) override;

signals:
    void searchStarted(QString s);

protected:
    // searchKindName: the object name of the search-kind widget.
    StreamingViewController(DCController* controller, const QString& searchKindName);
    // Asks the service's client for results; it ignores an empty term.
    virtual void requestSearch(const QString& term, const QString& category) const = 0;

private slots:
    void doSearch(const QString& s);
    void onCategoryClicked();

private:
    QString m_searchKindName;
    QString m_term;
    QString m_category;
};
