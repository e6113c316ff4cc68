#pragma once

#include "ListView.h"

#include <QSharedPointer>
#include <QVariantList>

class AddRadioStationWidget;
class DCController;
class KeyWatcher;
class RadioTimeResponse;
class TuneInBrowseViewPrivate;

// One level of the TuneIn directory on the TuneIn page, or the page's search
// results: a list over a RadioTimeModel built from a TuneIn answer or from
// entries given directly. Clicks drill down and double clicks play, through
// the page; Backspace and Control+Left go back.
class TuneInBrowseView : public ListView
{
    Q_OBJECT
public:
    TuneInBrowseView(AddRadioStationWidget* page, QWidget* parent = nullptr);
    ~TuneInBrowseView() override;

    // Follows the selected user: the Save column shows for one user only.
    void setController(DCController* controller);
    // Shows the answer's entries as a directory level once it is complete;
    // the title labels the view's bread crumb. A null answer shows nothing.
    void setRoot(const QString& title, QSharedPointer<RadioTimeResponse> response);
    // The same for search results (stations only).
    void setSearch(const QString& title, QSharedPointer<RadioTimeResponse> response);
    // Shows the entries at once as a directory level.
    void setContents(QVariantList items);
    void modifySerial(const QString& serial);

signals:
    // The answer being shown failed.
    void error(QString text);

private:
    friend class TuneInBrowseViewPrivate;
    TuneInBrowseViewPrivate* d;
    KeyWatcher* m_keyWatcher;
};
