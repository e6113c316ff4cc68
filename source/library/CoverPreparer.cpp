#include "CoverPreparer.h"

PreparedImage CoverPreparer::prepare(QByteArray const& cover)
{
    if (cover.isEmpty())
        return PreparedImage();
    if (cover.constData() != lastBytes.constData() || cover.size() != lastBytes.size()) {
        lastBytes = cover;
        lastDigest = PreparedImage::digestOf(cover);
    }
    const auto known = handedOver.constFind(lastDigest);
    if (known == handedOver.constEnd()) {
        if (handedOver.size() >= MAX_REMEMBERED)
            handedOver.clear();
        PreparedImage prepared = PreparedImage::prepare(cover, lastDigest, true);
        handedOver.insert(lastDigest, !prepared.jpeg().isEmpty());
        return prepared;
    }
    // The store remembers a picture handed over before; bytes that were no
    // image are not decoded again.
    return known.value() ? PreparedImage::prepare(cover, lastDigest, false)
                         : PreparedImage::notAnImage(cover, lastDigest);
}
