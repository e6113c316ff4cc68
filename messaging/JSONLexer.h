#pragma once

#include <QObject>
#include <QString>

class JSONLexerCallback;

// Splits JSON text into tokens for a JSONLexerCallback. The dialect is
// lenient: commas produce no token, the literals are matched in any letter
// case, and a lexical error ends the run without undoing what was delivered.
class JSONLexer : public QObject
{
    Q_OBJECT
public:
    enum Token {
        ObjectLeft = 1,
        ObjectSeparator = 2,
        ObjectRight = 4,
        ListLeft = 8,
        ListRight = 16,
        TrueValue = 32,
        FalseValue = 64,
        NullValue = 128,
        StringValue = 256,
        NumberValue = 512,
        EndOfInput = 1024
    };
    Q_ENUM(Token)

    explicit JSONLexer(QObject* parent = nullptr);
    ~JSONLexer() override;

    bool process(const QString& text, JSONLexerCallback* callback);
    QString currentChunk() const;

    // The current chunk without a copy; valid only inside the callback.
    const QChar* chunkData() const;
    int chunkLength() const;
    // Whether a string chunk holds a backslash (and so needs unescaping).
    bool chunkHasEscape() const;

    // Ends the running process() after the current token as a lexical error
    // would, with the reason as the error message.
    void abort(const QString& reason);

    // A quiet lexer logs nothing of what it finds wrong: its caller logs it
    // (datagrams from anyone on the LAN, logged at a bounded rate). The last
    // run's problem, as the lexer would have logged it, is in problem();
    // empty when the run had none.
    void setQuiet(bool quiet);
    QString problem() const;
    // A callback's note of what it found wrong: logged at once, or kept as
    // the problem when the lexer is quiet.
    void report(const QString& text);

signals:
    void error(const QString& message);

private:
    class JSONLexerPrivate;
    JSONLexerPrivate* d;
};
