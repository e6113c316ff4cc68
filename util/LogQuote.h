#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>

// What a log line quotes of outside input (a request's target and header
// values, a peer's call parameters, a library file's paths, ids and keys):
// at most a few hundred characters, with the length of the whole when it
// was cut, so that one hostile or broken input can't fill the log.
namespace LogQuote {

constexpr int MAX_QUOTED = 300;

// The text as it is when it is short enough; else its first maxLength
// characters followed by "... (N characters)".
QString bounded(QString const& text, int maxLength = MAX_QUOTED);
// Bytes likewise, the length counted in bytes: "... (N bytes)".
QByteArray bounded(QByteArray const& bytes, int maxLength = MAX_QUOTED);

// A value as the log writes it (a map, a list, a URL), cut like a text.
struct Excerpt
{
    QString text;
};

template<typename T> Excerpt of(T const& value, int maxLength = MAX_QUOTED)
{
    QString written;
    {
        QDebug debug(&written);
        debug.nospace() << value;
    }
    return Excerpt {bounded(written, maxLength)};
}

}

// Written as it stands: it is already the log's own rendering of the value.
QDebug operator<<(QDebug debug, LogQuote::Excerpt const& excerpt);
