#pragma once

#include "JSONLexer.h"
#include "JSONLexerCallback.h"

#include <QObject>
#include <QVariant>

#include <vector>

namespace JSON {

// Builds a variant from the tokens of a JSONLexer. The states of the values
// being read form a chain from the root down to the innermost open value;
// the chain is kept as a stack so that a token finds its state without
// walking the chain once per level.
class JSONParserVariantCreator : public QObject, public JSONLexerCallback
{
    Q_OBJECT
public:
    explicit JSONParserVariantCreator(JSONLexer* lexer, QObject* parent = nullptr);
    ~JSONParserVariantCreator() override;

    void op(JSONLexer::Token token) override;
    // The root state's result; invalid when there is no root.
    QVariant result() const;

    struct ParserState
    {
        enum Kind { ValueParserState, ArrayParserState, ObjectParserState };
        Kind kind = ValueParserState;
        bool done = false;
        bool started = false;
        QVariant value; // a value state's value
        QVariantList list;
        QVariantMap map;
        QVariant decoded;
        QString key;
        bool keyPending = false;
        // A scalar child is a finished value state without a child of its own;
        // it is kept inline rather than as a state on the stack.
        bool hasScalarChild = false;
        QVariant scalarChild;
    };

    static QVariant parseNumber(const QChar* text, int length);

private:
    bool isChainDone(size_t from) const;
    void push(ParserState::Kind kind);
    void markDone(size_t index);
    void popAbove(size_t index);
    QVariant resultOf(size_t index) const;
    QVariant scalarValue(JSONLexer::Token token) const;
    void storeMember(ParserState& object, QVariant value);

    JSONLexer* m_lexer;
    std::vector<ParserState> m_states;
    // Indices of the states whose done flag is not yet set, ascending.
    std::vector<size_t> m_open;
};

}
