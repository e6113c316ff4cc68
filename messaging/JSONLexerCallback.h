#pragma once

#include "JSONLexer.h"

// Receives the tokens of a JSONLexer one at a time; the receiver asks the
// lexer for the token's text when it needs it.
class JSONLexerCallback
{
public:
    virtual ~JSONLexerCallback() = default;
    virtual void op(JSONLexer::Token token) = 0;
};
