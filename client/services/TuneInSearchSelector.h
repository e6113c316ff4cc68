#pragma once

#include "ITuneInItemSelector.h"

// Search results: the stations only.
class TuneInSearchSelector : public ITuneInItemSelector
{
public:
    void selectItems(const QVariantList& in, QVariantList& out) override;
};
