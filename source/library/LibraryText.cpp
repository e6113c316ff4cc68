/*
 * Bounds the texts of a track or library. cutTrackTexts() sends each text tag through cutValue(),
 * which calls cut() only for strings over MAX_LENGTH.
 */
#include "LibraryText.h"

#include "DeviceText.h"

#include <QStringList>

namespace LibraryText {

QString cut(const QString& text)
{
    return DeviceText::cut(text, MAX_LENGTH);
}

QVariant cutValue(const QVariant& value)
{
    if (value.userType() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    return text.size() <= MAX_LENGTH ? value : QVariant(cut(text));
}

QVariantMap cutTrackTexts(QVariantMap track)
{
    static const QStringList texts {"title", "performer",   "composer", "conductor",
                                    "album", "albumArtist", "genre"};
    for (const QString& key : texts) {
        const auto it = track.find(key);
        // An absent tag is not added: checkTrackModified() would compare and write it.
        if (it != track.end())
            it.value() = cutValue(it.value());
    }
    return track;
}

}
