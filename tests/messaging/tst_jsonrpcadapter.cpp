/*
 * Checks how JSON-RPC messages are built, cut out of a byte stream and turned into method calls on
 * a QObject. The first tests exercise the free helpers for errors, answers and framing; the later
 * ones give a JSONRPCAdapter a subject and then query it, invoke methods by name or pass it a
 * whole request as text. The subject must be set before any of this, because the flags given with
 * it decide which of its methods can be reached. Expected warnings are announced before the call
 * that logs them, since Qt Test fails a test whose announced message never comes.
 */
#include "TestMain.h"

#include "JSON.h"
#include "JSONRPC.h"
#include "JSONRPCAdapter.h"

#include <QSignalSpy>

// The object being called. Its signatures cover the conversions that must work, and some that must
// be refused: a pointer parameter, an unsigned return type and too many parameters.
class Subject : public QObject
{
    Q_OBJECT
public:
    // Raised by onFoo and eleven, so a test can tell whether a body ran, not just what invoke
    // reported.
    int foos = 0;
    QString lastFoo;

    Q_INVOKABLE QVariantMap nodeInfo() { return {{"name", "node"}}; }
    Q_INVOKABLE int twice(int value) { return 2 * value; }
    Q_INVOKABLE qint64 wide(qint64 value) { return value + 1; }
    Q_INVOKABLE QString join(QStringList parts, QString glue) { return parts.join(glue); }
    Q_INVOKABLE QVariant echo(QVariant value) { return value; }
    // Takes one argument of each remaining supported kind and returns them in another order: m and
    // l come before t and a, as in the signature, but all are packed into one list to compare at
    // once.
    Q_INVOKABLE QVariantList types(double d, bool b, QVariantMap m, QVariantList l, QTime t,
                                   QByteArray a)
    {
        return {d, b, m, l, t, a};
    }
    Q_INVOKABLE uint unsigned_() { return 7; }
    Q_INVOKABLE void pointer(QObject* object) { Q_UNUSED(object); }
    // One parameter more than the ten arguments QMetaMethod::invoke accepts in Qt 5, so the call
    // has to be refused even though each value is a plain int.
    Q_INVOKABLE void eleven(int, int, int, int, int, int, int, int, int, int, int) { ++foos; }

public slots:
    void onFoo(QString text)
    {
        ++foos;
        lastFoo = text;
    }
signals:
    void fooed();
};

class TestJSONRPCAdapter : public QObject
{
    Q_OBJECT
private slots:
    void errorsCompareByCode();
    void answersAreWrittenInMemberOrder();
    // Qt Test calls a slot ending in _data first to fill a table, then runs its namesake once for
    // each row.
    void framingCutsAtSeparators_data();
    void framingCutsAtSeparators();
    void invokableKindsExposeOnlyInvokables();
    void signalSlotKindsNeverExposeQObjects();
    void prefixAddsShortNames();
    void invokesWithConversion_data();
    void invokesWithConversion();
    void methodsListsNames();
    void unsupportedReturnTypeGivesInvalid();
    void callAnswersText_data();
    void callAnswersText();
};

void TestJSONRPCAdapter::errorsCompareByCode()
{
    // Equality looks at the code alone: the message "x" differs from that of PARSE_ERROR and the
    // two still compare equal.
    QCOMPARE(JSONRPC::Error(-32700, "x"), JSONRPC::PARSE_ERROR);
    QVERIFY(JSONRPC::Error() == JSONRPC::NO_ERROR);
    QCOMPARE(JSONRPC::Error().message, QString());
    QCOMPARE(JSONRPC::NO_ERROR.message, QStringLiteral("no error"));
    QVERIFY(JSONRPC::PARSE_ERROR != JSONRPC::INVALID_PARAMS_ERROR);
    QCOMPARE(JSONRPC::SERVER_ERROR.code, -32099);
    QCOMPARE(JSONRPC::SEPARATOR, QByteArray("\n\n\n"));
}

void TestJSONRPCAdapter::answersAreWrittenInMemberOrder()
{
    // Answers are compared as text, so the member order and the spaces after commas are part of
    // what is fixed here. An invalid QVariant is written as null.
    QCOMPARE(JSONRPC::buildResult(QVariant(), 3), QStringLiteral("{\"error\":null, \"id\":3, \"result\":null}"));
    QCOMPARE(JSONRPC::buildResult(QVariantList{1}, "a"),
             QStringLiteral("{\"error\":null, \"id\":\"a\", \"result\":[1]}"));
    QTest::ignoreMessage(QtWarningMsg, "createError: \"method not found\"");
    QCOMPARE(JSONRPC::buildError(JSONRPC::METHOD_NOT_FOUND_ERROR, QVariant()),
             QStringLiteral("{\"error\":{\"code\":-32601, \"message\":\"method not found\"}, "
                            "\"id\":null}"));
}

void TestJSONRPCAdapter::framingCutsAtSeparators_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("rest");

    using L = QList<QByteArray>;
    QTest::newRow("two and a half") << L{"a\n\n\nb\n\n\nc"} << L{"a", "b"} << QByteArray("c");
    // The separator arrives in three pieces. Nothing can be cut until the third brings the last
    // line feed, which yields "a" and leaves "b" in the buffer.
    QTest::newRow("split separator") << L{"a\n", "\n", "\nb"} << L{"a"} << QByteArray("b");
    // The cut is made at the first three line feeds, so the fourth belongs to the next message,
    // "\nb".
    QTest::newRow("four line feeds") << L{"a\n\n\n\nb\n\n\n"} << L{"a", "\nb"} << QByteArray();
    QTest::newRow("many small pieces") << L{"{", "\"", "a", "\"", ":1}", "\n", "\n", "\n"}
                                       << L{"{\"a\":1}"} << QByteArray();
    // Six line feeds are two separators with nothing before either; empty messages are handed out,
    // not skipped.
    QTest::newRow("empty message") << L{"\n\n\n\n\n\n"} << L{"", ""} << QByteArray();
}

void TestJSONRPCAdapter::framingCutsAtSeparators()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, rest);
    QByteArray buffer;
    // Declared outside the loop, like the buffer, because both carry over from one piece to the
    // next.
    int searched = 0;
    QList<QByteArray> got;
    for (const QByteArray& piece : pieces) {
        buffer += piece;
        got += JSONRPC::takeMessages(buffer, searched);
    }
    QCOMPARE(got, messages);
    QCOMPARE(buffer, rest);
    // The length of 12 is 7 bytes of JSON, the zero byte and 4 bytes of junk. Without it the array
    // would end at the zero byte and the cut made by messageText would go untested.
    QCOMPARE(JSONRPC::messageText(QByteArray("{\"a\":1}\0junk", 12)), QStringLiteral("{\"a\":1}"));
}

void TestJSONRPCAdapter::invokableKindsExposeOnlyInvokables()
{
    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, {});
    QVERIFY(adapter.callable("nodeInfo"));
    QVERIFY(adapter.callable("twice"));
    QVERIFY(!adapter.callable("onFoo"));
    QVERIFY(!adapter.callable("fooed"));
    // The name list is still available through invoke, as methodsListsNames shows; callable speaks
    // for the subject's own methods.
    QVERIFY(!adapter.callable("methods"));
}

// Even with signals and slots exposed, those inherited from QObject stay out of reach; otherwise a
// caller could delete the subject by name.
void TestJSONRPCAdapter::signalSlotKindsNeverExposeQObjects()
{
    Subject* subject = new Subject;
    QPointer<Subject> guard(subject);
    JSONRPCAdapter adapter;
    adapter.setSubject(subject, QFlags<QMetaMethod::MethodType>(QMetaMethod::Signal | QMetaMethod::Slot));
    QVERIFY(adapter.callable("onFoo"));
    QVERIFY(adapter.callable("fooed"));
    QVERIFY(!adapter.callable("nodeInfo"));
    for (const char* name : {"deleteLater", "destroyed", "objectNameChanged"}) {
        QVERIFY2(!adapter.callable(name), name);
        // Starts as true, so the check below passes only if invoke clears it.
        bool ok = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not callable"));
        adapter.invoke(QVariant(), name, {}, &ok);
        QVERIFY(!ok);
        QCOMPARE(adapter.lastError(), JSONRPC::METHOD_NOT_FOUND_ERROR);
    }
    // Carries out any pending deletion now. Without this a deleteLater that had slipped through
    // would still be waiting, and the guard would hold regardless.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    QSignalSpy fooed(subject, &Subject::fooed);
    adapter.invoke(QVariant(), "fooed", {});
    QCOMPARE(fooed.count(), 1);
    delete subject;
}

void TestJSONRPCAdapter::prefixAddsShortNames()
{
    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, QFlags<QMetaMethod::MethodType>(QMetaMethod::Signal | QMetaMethod::Slot));
    adapter.setPrefix("on");
    // The prefix adds a name and takes none away: the slot answers to "onFoo" and to "Foo".
    QVERIFY(adapter.callable("onFoo"));
    QVERIFY(adapter.callable("Foo"));
    adapter.invoke(QVariant(), "Foo", {"x"});
    QCOMPARE(subject.lastFoo, QStringLiteral("x"));
}

void TestJSONRPCAdapter::invokesWithConversion_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("error");
    QTest::addColumn<QVariant>("result");

    const int none = 0, params = JSONRPC::INVALID_PARAMS_ERROR.code;
    QTest::newRow("int") << "twice" << QVariantList{21} << none << QVariant(42);
    QTest::newRow("digits string") << "twice" << QVariantList{"12"} << none << QVariant(24);
    QTest::newRow("letters string") << "twice" << QVariantList{"ab"} << params << QVariant();
    // A null is refused for an int, not turned into 0; a QVariant parameter accepts it, as a later
    // row shows.
    QTest::newRow("null for int") << "twice" << QVariantList{QVariant()} << params << QVariant();
    QTest::newRow("too few") << "twice" << QVariantList{} << params << QVariant();
    QTest::newRow("too many") << "nodeInfo" << QVariantList{1} << params << QVariant();
    // The argument is 2^40, too wide for 32 bits. Adding one to it sets its lowest bit, hence the
    // "| 1", which binds after the shift.
    QTest::newRow("qint64") << "wide" << QVariantList{qint64(1) << 40} << none
                            << QVariant(qint64(1) << 40 | 1);
    QTest::newRow("string list") << "join" << QVariantList{QVariantList{"a", "b"}, "-"} << none
                                 << QVariant("a-b");
    QTest::newRow("variant takes null") << "echo" << QVariantList{QVariant()} << none
                                        << QVariant();
    QTest::newRow("variant takes map") << "echo" << QVariantList{QVariantMap{{"k", 1}}} << none
                                       << QVariant(QVariantMap{{"k", 1}});
    // Here 1 becomes the double 1.0 and the string "true" becomes a bool, while the other four
    // values pass unchanged.
    QTest::newRow("table types")
        << "types"
        << QVariantList{1, "true", QVariantMap{{"a", 1}}, QVariantList{2}, QTime(1, 2, 3),
                        QByteArray("b")}
        << none
        << QVariant(QVariantList{1.0, true, QVariantMap{{"a", 1}}, QVariantList{2}, QTime(1, 2, 3),
                                 QByteArray("b")});
    QTest::newRow("pointer parameter") << "pointer" << QVariantList{1} << params << QVariant();
    QTest::newRow("eleven parameters")
        << "eleven" << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << params << QVariant();
    QTest::newRow("unknown") << "nothing" << QVariantList{} << JSONRPC::METHOD_NOT_FOUND_ERROR.code
                             << QVariant();
}

void TestJSONRPCAdapter::invokesWithConversion()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, params);
    QFETCH(int, error);
    QFETCH(QVariant, result);

    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, {});
    QSignalSpy errors(&adapter, &JSONRPCAdapter::error);
    bool ok = false;
    // Announced for failing rows alone, because a successful row logs no such warning and would
    // fail waiting for it.
    if (error)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^createError"));
    const QVariant got = adapter.invoke(5, method, params, &ok);
    QCOMPARE(ok, error == 0);
    QCOMPARE(adapter.lastError().code, error);
    // A failure is reported three ways that must agree: the ok flag, lastError and a single error
    // signal.
    QCOMPARE(errors.count(), error ? 1 : 0);
    QCOMPARE(got, result);
    // Shows that the row with eleven parameters was refused before the body ran, not after.
    QCOMPARE(subject.foos, 0);
}

void TestJSONRPCAdapter::methodsListsNames()
{
    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, {});
    const QVariant names = adapter.invoke(1, "methods", {});
    // Checked separately because toStringList would also convert a QVariantList.
    QCOMPARE(names.userType(), int(QMetaType::QStringList));
    // Names come sorted, and include methods that can't be invoked successfully, such as pointer
    // and eleven.
    QCOMPARE(names.toStringList(), (QStringList{"echo", "eleven", "join", "nodeInfo", "pointer",
                                                "twice", "types", "unsigned_", "wide"}));
}

// An unsupported return type is not a failed call: ok is true, and the lost value shows as an
// invalid result and a warning.
void TestJSONRPCAdapter::unsupportedReturnTypeGivesInvalid()
{
    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, {});
    bool ok = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to create a specific class"));
    QCOMPARE(adapter.invoke(1, "unsigned_", {}, &ok), QVariant());
    QVERIFY(ok);
}

void TestJSONRPCAdapter::callAnswersText_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer");

    QTest::newRow("result") << "{\"id\": 4, \"method\": \"twice\", \"params\": [2]}"
                            << "{\"error\":null, \"id\":4, \"result\":4}";
    // The id comes back in the type it was sent in, here a string.
    QTest::newRow("string id") << "{\"id\": \"x\", \"method\": \"nodeInfo\", \"params\": []}"
                               << "{\"error\":null, \"id\":\"x\", \"result\":{\"name\":\"node\"}}";
    QTest::newRow("unreadable") << "]]"
                                << "{\"error\":{\"code\":-32700, \"message\":\"parse error\"}, "
                                   "\"id\":null}";
    // A request without an id is answered with an error, not treated as a notification. With no id
    // to repeat, the answer carries null.
    QTest::newRow("no id") << "{\"method\": \"twice\", \"params\": [2]}"
                           << "{\"error\":{\"code\":-32600, \"message\":\"invalid request\"}, "
                              "\"id\":null}";
    // This request could be read, so its error answer keeps the id 9, unlike the two rows above.
    QTest::newRow("bad params") << "{\"id\": 9, \"method\": \"twice\", \"params\": []}"
                                << "{\"error\":{\"code\":-32602, \"message\":"
                                   "\"invalid parameters\"}, \"id\":9}";
}

void TestJSONRPCAdapter::callAnswersText()
{
    QFETCH(QString, request);
    QFETCH(QString, answer);
    Subject subject;
    JSONRPCAdapter adapter;
    adapter.setSubject(&subject, {});
    QCOMPARE(adapter.call(request), answer);
}

ORVANE_TEST_MAIN(TestJSONRPCAdapter)
#include "tst_jsonrpcadapter.moc"
