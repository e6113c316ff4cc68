#pragma once

#include <QWidget>

class DCController;

// The TuneIn page with its directory browser. Stands in for the full page
// until it is built: it keeps whether the browser was opened and the last
// search it was asked to run.
class AddRadioStationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AddRadioStationWidget(DCController* controller);

    bool drillerShown() const { return m_drillerShown; }
    QString lastSearch() const { return m_lastSearch; }

public slots:
    // Opens the directory browser.
    void showDriller();
    // Runs a TuneIn search.
    void search(QString text);

private:
    bool m_drillerShown = false;
    QString m_lastSearch;
};
