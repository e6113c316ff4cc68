#pragma once

#include "ITuneInItemSelector.h"

// A directory level: everything but the settings and shows entries and the
// plain text lines.
class TuneInOutlineSelector : public ITuneInItemSelector
{
public:
    void selectItems(const QVariantList& in, QVariantList& out) override;
};
