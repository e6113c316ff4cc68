/*
 * Walks a string once from front to back, picks a rule by the first character of each token and
 * hands the token to the callback before looking at the next. While the callback runs, the chunk
 * fields describe the token just matched as an offset and a length into the caller's string, so a
 * receiver must copy what it wants to keep. An abort from the callback is only a flag: the loop
 * checks it after the token and then ends the run the same way as for a character that starts no
 * token.
 */
#include "JSONLexer.h"

#include "JSONLexerCallback.h"
#include "LogExcerpt.h"

#include <QDebug>

// Parented to the lexer, so Qt's object tree deletes it and the lexer's destructor has nothing to
// do.
class JSONLexer::JSONLexerPrivate : public QObject
{
public:
    explicit JSONLexerPrivate(JSONLexer* lexer)
        : QObject(lexer)
        , q(lexer)
    {
    }

    void reset();
    bool matchRegExp(JSONLexer::Token token, const QString& text, JSONLexerCallback* callback);
    bool matchString(const QString& text, JSONLexerCallback* callback);
    bool matchLiteral(const QChar* p, int left, const char* literal, int length) const;

    JSONLexer* q;
    // Borrowed from the string given to process() and null outside a run; chunkStart is an offset
    // into it.
    const QChar* text = nullptr;
    int chunkStart = 0;
    int chunkLength = 0;
    bool chunkEscaped = false;
    int position = 0;
    bool aborted = false;
    QString abortReason;
    // Not touched by reset(), so a caller sets it once for all later runs.
    bool quiet = false;
    QString problem;
};

void JSONLexer::JSONLexerPrivate::reset()
{
    position = 0;
    chunkStart = 0;
    chunkLength = 0;
    chunkEscaped = false;
    aborted = false;
    abortReason.clear();
    problem.clear();
}

// The literal must be passed in lower case, since only the text's side is folded. Folding covers A
// to Z alone: 'T' (84) becomes 't' (116), and any other character is compared as it stands.
bool JSONLexer::JSONLexerPrivate::matchLiteral(const QChar* p, int left, const char* literal,
                                               int length) const
{
    if (left < length)
        return false;
    for (int i = 0; i < length; ++i) {
        const ushort c = p[i].unicode();
        const ushort lower = (c >= 'A' && c <= 'Z') ? ushort(c + 32) : c;
        if (lower != ushort(literal[i]))
            return false;
    }
    return true;
}

// Matches the number grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?
// at the position, by hand: the optional parts fall back exactly as the
// expression's optional groups do.
bool JSONLexer::JSONLexerPrivate::matchRegExp(JSONLexer::Token token, const QString& str,
                                              JSONLexerCallback* callback)
{
    const int size = str.size();
    const QChar* p = str.constData();
    int i = position;
    auto isDigit = [&](int at) { return at < size && p[at].unicode() >= '0' && p[at].unicode() <= '9'; };
    if (i < size && p[i].unicode() == '-')
        ++i;
    if (!isDigit(i))
        return false;
    // A leading zero stands alone, so "012" gives the number 0 and then the number 12.
    if (p[i].unicode() == '0') {
        ++i;
    } else {
        while (isDigit(i))
            ++i;
    }
    // The digit after the point is checked before either is taken: "7." yields 7 and leaves the
    // point unread.
    if (i < size && p[i].unicode() == '.' && isDigit(i + 1)) {
        i += 2;
        while (isDigit(i))
            ++i;
    }
    // The exponent is scanned with a second index that is taken over only once a digit is found.
    // In "2.5e+x" i stays on the 'e', the token is "2.5", and the next round fails at the 'e'.
    if (i < size && (p[i].unicode() == 'e' || p[i].unicode() == 'E')) {
        int j = i + 1;
        if (j < size && (p[j].unicode() == '-' || p[j].unicode() == '+'))
            ++j;
        if (isDigit(j)) {
            while (isDigit(j))
                ++j;
            i = j;
        }
    }
    chunkStart = position;
    chunkLength = i - position;
    chunkEscaped = false;
    position = i;
    callback->op(token);
    return true;
}

bool JSONLexer::JSONLexerPrivate::matchString(const QString& str, JSONLexerCallback* callback)
{
    const int size = str.size();
    const QChar* p = str.constData();
    const int open = position;
    bool escaped = false;
    int i = open + 1;
    while (i < size) {
        const ushort c = p[i].unicode();
        if (c == '\\') {
            escaped = true;
            // Steps over the escaped character as well, so an escaped quote does not end the
            // string. A backslash as the very last character moves i past the end, which the check
            // after the loop treats as an unterminated string.
            i += 2;
            continue;
        }
        if (c == '"')
            break;
        ++i;
    }
    if (i >= size) {
        // Where, and a short masked excerpt: the text may be a service's
        // answer holding its session or secret.
        if (!quiet) {
            qDebug() << "matchString: failed to find string at" << open << "of" << size << ":"
                     << LogExcerpt::of(str, open);
        }
        return false;
    }
    // The chunk leaves out both quotes. For "ab" opening at offset 4, the chunk starts at 5 with
    // length 2 and position becomes 8.
    chunkStart = open + 1;
    chunkLength = i - open - 1;
    chunkEscaped = escaped;
    position = i + 1;
    callback->op(JSONLexer::StringValue);
    return true;
}

JSONLexer::JSONLexer(QObject* parent)
    : QObject(parent)
    , d(new JSONLexerPrivate(this))
{
}

JSONLexer::~JSONLexer() = default;

QString JSONLexer::currentChunk() const
{
    // Once a run is over the caller's string may be gone, so there is nothing to copy from.
    if (!d->text)
        return QString();
    return QString(d->text + d->chunkStart, d->chunkLength);
}

const QChar* JSONLexer::chunkData() const
{
    return d->text + d->chunkStart;
}

int JSONLexer::chunkLength() const
{
    return d->chunkLength;
}

bool JSONLexer::chunkHasEscape() const
{
    return d->chunkEscaped;
}

void JSONLexer::setQuiet(bool quiet)
{
    d->quiet = quiet;
}

QString JSONLexer::problem() const
{
    return d->problem;
}

void JSONLexer::report(const QString& text)
{
    // A later note replaces an earlier one, so problem() holds a single text. Logging uses
    // noquote() because the text may already contain quoted parts, which would otherwise be
    // escaped again.
    if (d->quiet)
        d->problem = text;
    else
        qWarning().noquote() << text;
}

// Cannot stop the callback it is called from; process() acts on it once op() has returned.
void JSONLexer::abort(const QString& reason)
{
    d->aborted = true;
    d->abortReason = reason;
}

bool JSONLexer::process(const QString& str, JSONLexerCallback* callback)
{
    d->reset();
    d->text = str.constData();
    const int size = str.size();
    const QChar* p = str.constData();
    int& pos = d->position;

    auto single = [&](JSONLexer::Token token) {
        d->chunkStart = pos;
        d->chunkLength = 1;
        d->chunkEscaped = false;
        ++pos;
        callback->op(token);
    };
    auto literal = [&](JSONLexer::Token token, const char* text, int length) {
        if (!d->matchLiteral(p + pos, size - pos, text, length))
            return false;
        d->chunkStart = pos;
        d->chunkLength = length;
        d->chunkEscaped = false;
        pos += length;
        callback->op(token);
        return true;
    };

    for (;;) {
        // isSpace() accepts more than JSON's four blanks, a no-break space for one.
        while (pos < size && p[pos].isSpace())
            ++pos;
        if (pos >= size) {
            // An empty chunk, so a callback that asks for the text of EndOfInput gets an empty
            // string.
            d->chunkStart = pos;
            d->chunkLength = 0;
            callback->op(EndOfInput);
            d->text = nullptr;
            return true;
        }
        d->chunkStart = pos;
        d->chunkLength = 1;
        bool matched = true;
        switch (p[pos].unicode()) {
        case '"':
            matched = d->matchString(str, callback);
            break;
        case ':':
            single(ObjectSeparator);
            break;
        case ',':
            // Passed over without a callback, so "[1 2]" and "[1,,2]" deliver the same tokens as
            // "[1,2]".
            ++pos;
            break;
        case '[':
            single(ListLeft);
            break;
        case ']':
            single(ListRight);
            break;
        case '{':
            single(ObjectLeft);
            break;
        case '}':
            single(ObjectRight);
            break;
        case 't':
        case 'T':
            matched = literal(TrueValue, "true", 4) || d->matchRegExp(NumberValue, str, callback);
            break;
        case 'f':
        case 'F':
            matched = literal(FalseValue, "false", 5) || d->matchRegExp(NumberValue, str, callback);
            break;
        case 'n':
        case 'N':
            matched = literal(NullValue, "null", 4) || d->matchRegExp(NumberValue, str, callback);
            break;
        default:
            matched = d->matchRegExp(NumberValue, str, callback);
            break;
        }
        // After a failed match pos still stands on the offending character; after an abort it is
        // already past the token that caused it.
        if (!matched || d->aborted) {
            // A short masked excerpt, never the unread rest: that may hold
            // a service's token or secret.
            const QString message = d->aborted
                ? d->abortReason
                : tr("failed to find match for input: %1").arg(LogExcerpt::of(str, pos));
            // Cleared before the signal goes out, so a slot that calls currentChunk() gets an
            // empty string.
            d->text = nullptr;
            emit error(message);
            QString text;
            // The temporary QDebug has written everything into text by the end of this statement.
            // It leaves a blank after the last item, hence the trimmed() below.
            QDebug(&text) << "JSONLexer::process: error:" << message << "at" << pos;
            report(text.trimmed());
            return false;
        }
    }
}
