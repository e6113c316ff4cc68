#pragma once

#include "ITuneInItemSelector.h"

#include <QHash>
#include <QSet>
#include <QString>

class RadioTimeResponse;
class TuneInBrowseModel;

// The stations of one or more TuneIn accounts' presets: stations at any
// depth of nested children, and the stations behind links, which it asks
// TuneIn for and which join the model's rows when they arrive.
class TuneInPresetsSelector : public ITuneInItemSelector
{
public:
    // Links are followed this many levels below the first answer at most.
    static constexpr int MAX_LINK_DEPTH = 4;

    // The model is fed, not owned: the model owns the selector.
    explicit TuneInPresetsSelector(TuneInBrowseModel* model);

    void selectItems(const QVariantList& in, QVariantList& out) override;

private:
    void findStations(const QVariantList& in, QVariantList& out, int depth);
    void followLink(const QString& url, int depth);

    TuneInBrowseModel* m_model;
    // Every link URL is asked for once, however many answers point at it,
    // so that links leading back to each other end.
    QSet<QString> m_followedUrls;
    // How many links deep each watched answer lies.
    QHash<const RadioTimeResponse*, int> m_linkDepth;
};
