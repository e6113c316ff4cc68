#pragma once

#include <QString>

// What a log line quotes of a library's outside input (a library file's
// paths, ids and keys, a folder's file names): at most a few hundred
// characters, with the length of the whole when it was cut, so that one
// line of a hostile or broken file can't fill the log at every import.
namespace LogQuote {

constexpr int MAX_QUOTED = 300;

// The text as it is when it is short enough; else its first maxLength
// characters followed by "... (N characters)".
QString bounded(QString const& text, int maxLength = MAX_QUOTED);

}
