#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

// Names one playable item: "protocol:id", e.g. "we7:12345" or, for a track of
// the music library, "internal:42" (a bare "42" reads the same). The radio
// flag comes from whoever makes the id and is not part of the text form.
class TrackId
{
public:
    TrackId();
    explicit TrackId(const QString& text, bool isRadio = false);
    explicit TrackId(int rowId, bool isRadio = false);

    QString protocol() const { return m_protocol; }
    QString id() const { return m_id; }
    bool isRadio() const { return m_isRadio; }

    bool isValid() const;
    bool isInternal() const;
    QString toString() const;
    // The library row id: -1 for an invalid id, 0 when the id is not a number.
    int toInternal() const;

    // The radio flag is not compared.
    bool operator==(const TrackId& other) const;
    bool operator!=(const TrackId& other) const;

private:
    QString m_protocol;
    QString m_id;
    bool m_isRadio = false;
};

QDebug operator<<(QDebug debug, const TrackId& trackId);

Q_DECLARE_METATYPE(TrackId)
