/*
 * Turns a stream of tokens into one variant with a stack of states, where the state at index i + 1
 * is the child of the state at i. The first usable token creates the root, and later tokens go to
 * the innermost open list or object. A finished child is not stored when it closes but when its
 * parent receives its next token, which also takes the child off the stack. In {"a":[1,2]} the "]"
 * only marks the list done, and the "}" moves it into the map before closing the object. A creator
 * serves one text, since a completed chain stays in place for result().
 */
#include "JSONParserVariantCreator.h"

#include "JSON.h"

#include <QDebug>

namespace JSON {

JSONParserVariantCreator::JSONParserVariantCreator(JSONLexer* lexer, QObject* parent)
    : QObject(parent)
    , m_lexer(lexer)
{
    m_states.reserve(16);
    m_open.reserve(16);
}

JSONParserVariantCreator::~JSONParserVariantCreator() = default;

// Expects text that already matches the lexer's number grammar; characters are not checked again.
// Yields an int, a qint64 or a double, depending on the spelling and the size: "5" is an int,
// "5.0" a double.
QVariant JSONParserVariantCreator::parseNumber(const QChar* text, int length)
{
    bool fraction = false;
    for (int i = 0; i < length; ++i) {
        const ushort c = text[i].unicode();
        if (c == '.' || c == 'e' || c == 'E') {
            fraction = true;
            break;
        }
    }
    if (fraction) {
        bool ok = false;
        // fromRawData() borrows the lexer's characters without a copy, which is fine because the
        // string does not outlive the expression.
        const double value = QString::fromRawData(text, length).toDouble(&ok);
        return ok ? value : 0.0;
    }

    qint64 value = 0;
    const bool negative = length > 0 && text[0].unicode() == '-';
    const int digits = length - (negative ? 1 : 0);
    // Eighteen digits are at most 999999999999999999, which is below the qint64 limit of about
    // 9.22e18, so this loop cannot overflow. Longer numbers need the checked conversion.
    if (digits <= 18) {
        for (int i = negative ? 1 : 0; i < length; ++i)
            value = value * 10 + (text[i].unicode() - '0');
        if (negative)
            value = -value;
    } else {
        bool ok = false;
        value = QString::fromRawData(text, length).toLongLong(&ok, 10);
        if (!ok) {
            // Beyond 64 bits: the nearest double says far more than 0 would.
            return QString::fromRawData(text, length).toDouble();
        }
    }
    // Both comparisons are strict: 2147483646 becomes an int, while 2147483647 stays a qint64.
    if (value < 2147483647 && value > -2147483647)
        return int(value);
    return value;
}

QVariant JSONParserVariantCreator::scalarValue(JSONLexer::Token token) const
{
    switch (token) {
    case JSONLexer::TrueValue:
        return true;
    case JSONLexer::FalseValue:
        return false;
    case JSONLexer::StringValue:
        // Both string branches produce a QString of their own, because the chunk points into text
        // that belongs to the lexer's caller.
        if (!m_lexer->chunkHasEscape())
            return QString(m_lexer->chunkData(), m_lexer->chunkLength());
        return unescapeString(m_lexer->chunkData(), m_lexer->chunkLength());
    case JSONLexer::NumberValue:
        return parseNumber(m_lexer->chunkData(), m_lexer->chunkLength());
    // NullValue ends up here: JSON null is an invalid variant.
    default:
        return QVariant();
    }
}

static bool isScalar(JSONLexer::Token token)
{
    return token == JSONLexer::TrueValue || token == JSONLexer::FalseValue
        || token == JSONLexer::NullValue || token == JSONLexer::StringValue
        || token == JSONLexer::NumberValue;
}

bool JSONParserVariantCreator::isChainDone(size_t from) const
{
    // m_open is ascending, so its last entry alone tells whether any state at or below this depth
    // is still open.
    return m_open.empty() || m_open.back() < from;
}

void JSONParserVariantCreator::markDone(size_t index)
{
    ParserState& state = m_states[index];
    if (state.done)
        return;
    state.done = true;
    // Searched from the back, where the innermost open state is.
    for (auto it = m_open.end(); it != m_open.begin();) {
        --it;
        if (*it == index) {
            m_open.erase(it);
            break;
        }
    }
}

// Both stacks shrink together; an index left in m_open would point past the end of m_states.
void JSONParserVariantCreator::popAbove(size_t index)
{
    m_states.resize(index + 1);
    while (!m_open.empty() && m_open.back() > index)
        m_open.pop_back();
}

void JSONParserVariantCreator::push(ParserState::Kind kind)
{
    m_states.emplace_back();
    m_states.back().kind = kind;
    // A scalar is complete as soon as it arrives, so its state never counts as open. Any other
    // state gets the highest index so far, which keeps m_open ascending.
    if (kind == ParserState::ValueParserState)
        m_states.back().done = true;
    else
        m_open.push_back(m_states.size() - 1);
}

QVariant JSONParserVariantCreator::resultOf(size_t index) const
{
    const ParserState& state = m_states[index];
    switch (state.kind) {
    case ParserState::ValueParserState:
        // A root that began as a scalar and was followed by a list or object gives way to that
        // child.
        if (index + 1 < m_states.size())
            return resultOf(index + 1);
        return state.value;
    case ParserState::ArrayParserState:
        return state.list;
    case ParserState::ObjectParserState:
        // A successfully decoded value replaces the whole object, other members included. If
        // decoding failed, the plain map is returned without the "__datastream" member.
        return state.decoded.isValid() ? state.decoded : QVariant(state.map);
    }
    return QVariant();
}

QVariant JSONParserVariantCreator::result() const
{
    if (m_states.empty())
        return QVariant();
    return resultOf(0);
}

void JSONParserVariantCreator::storeMember(ParserState& object, QVariant value)
{
    if (object.key == DATASTREAM_TOKEN) {
        object.decoded = dataStreamToVariant(QByteArray::fromHex(value.toString().toLatin1()));
        return;
    }
    // A repeated key overwrites, so the last value wins.
    object.map.insert(object.key, std::move(value));
}

void JSONParserVariantCreator::op(JSONLexer::Token token)
{
    // The token that creates the root is not used up here; it runs on through the loop below,
    // which marks a list or object as started or stores the scalar. Tokens that cannot begin a
    // value are ignored until a root exists.
    if (m_states.empty()) {
        if (token == JSONLexer::ObjectLeft)
            push(ParserState::ObjectParserState);
        else if (token == JSONLexer::ListLeft)
            push(ParserState::ArrayParserState);
        else if (isScalar(token))
            push(ParserState::ValueParserState);
        else
            return;
    }
    if (token == JSONLexer::EndOfInput) {
        if (!isChainDone(0)) {
            m_lexer->report(QStringLiteral(
                "JSONParserVariantCreator::op: tokens finished but parser not in final state"));
            // An unfinished text, such as "[1,2" without its bracket, leaves no partial value:
            // result() is invalid afterwards.
            m_states.clear();
            m_open.clear();
        }
        return;
    }

    // Opens a nested value below state i; false when that would nest too deep.
    auto open = [&](JSONLexer::Token opening) {
        // The root counts as a level, so a stack of 512 states is full and the next opening
        // bracket aborts the run.
        if (m_states.size() >= size_t(MAX_NESTING)) {
            m_lexer->abort(QStringLiteral("nesting deeper than %1 levels").arg(MAX_NESTING));
            return false;
        }
        push(opening == JSONLexer::ObjectLeft ? ParserState::ObjectParserState
                                              : ParserState::ArrayParserState);
        return true;
    };

    // The token goes down the chain to the deepest state still open (every
    // state above it forwards it); without an open state it stays at the
    // root, or at the value a root value state holds.
    size_t i = 0;
    if (!m_open.empty())
        i = m_open.back();
    else if (m_states.front().kind == ParserState::ValueParserState && m_states.size() > 1)
        i = 1;
    for (;;) {
        // Fetched anew in every round, because open() may reallocate m_states and leave an earlier
        // reference dangling.
        ParserState& state = m_states[i];
        const bool hasChild = i + 1 < m_states.size();
        switch (state.kind) {
        case ParserState::ValueParserState:
            if (hasChild) {
                ++i;
                continue;
            }
            if (token == JSONLexer::ObjectLeft || token == JSONLexer::ListLeft) {
                if (!open(token))
                    return;
                ++i;
                continue;
            }
            if (isScalar(token))
                state.value = scalarValue(token);
            return;

        case ParserState::ArrayParserState:
        case ParserState::ObjectParserState: {
            const bool isArray = state.kind == ParserState::ArrayParserState;
            // The opening bracket itself, delivered to the state it has just created.
            if (!state.started) {
                state.started = true;
                return;
            }
            if (hasChild) {
                if (!isChainDone(i + 1)) {
                    ++i;
                    continue;
                }
                // Copied out before popAbove() destroys the child's state. Shrinking the vector
                // does not move state i, so the reference to it stays valid.
                QVariant child = resultOf(i + 1);
                popAbove(i);
                if (isArray)
                    state.list.append(std::move(child));
                else
                    storeMember(state, std::move(child));
            } else if (state.hasScalarChild) {
                state.hasScalarChild = false;
                if (isArray)
                    state.list.append(std::move(state.scalarChild));
                else
                    storeMember(state, std::move(state.scalarChild));
                state.scalarChild = QVariant();
            }
            if (token == (isArray ? JSONLexer::ListRight : JSONLexer::ObjectRight)) {
                markDone(i);
                return;
            }
            if (!isArray) {
                // A key is awaited: a string becomes the key, and anything else is dropped.
                if (!state.keyPending) {
                    if (token == JSONLexer::StringValue) {
                        state.key = scalarValue(token).toString();
                        state.keyPending = true;
                    }
                    return;
                }
                // The colon is skipped, not required, so {"a" 1} reads like {"a":1}.
                if (token == JSONLexer::ObjectSeparator)
                    return;
                // Only the flag is cleared; the key itself is needed later, when storeMember()
                // files the value.
                state.keyPending = false;
            }
            if (token == JSONLexer::ObjectLeft || token == JSONLexer::ListLeft) {
                if (!open(token))
                    return;
                ++i;
                continue;
            }
            if (isScalar(token)) {
                // Held back until the next token: in "[1,2]" the 1 is appended when the 2 arrives,
                // and the 2 when the "]" does.
                state.scalarChild = scalarValue(token);
                state.hasScalarChild = true;
            }
            return;
        }
        }
    }
}

}
