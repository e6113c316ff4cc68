#pragma once

#include <QString>

// What of outside input may go into a log line. Logs travel to the tracer
// and to files users send around, and the input may be an answer of a
// streaming service or a request carrying a share's password.
namespace LogExcerpt {

// At most maxLength characters of text from position from, with an
// ellipsis when cut. Everything after a name that looks like a secret
// (containing "token", "secret", "password", "key", "session" or "sid", in
// any letter case) is replaced by "***"; such a name anywhere before from
// masks the whole excerpt.
QString of(const QString& text, int from = 0, int maxLength = 40);

}
