#pragma once

#include <QVariantList>

// Decides which entries of a TuneIn directory answer become rows of a
// browse model: appends its choice of in, unchanged and in order, to out.
class ITuneInItemSelector
{
public:
    virtual void selectItems(const QVariantList& in, QVariantList& out) = 0;
    virtual ~ITuneInItemSelector() = default;
};
