/*
 * Tests the table-driven command line parser: init() takes a table of options, parse() returns how
 * many of them it found or -1 on an error, and isOptionSet() and optionValue() then read the
 * results. The cases also cover the type checks behind parse(), the names of the types, and the
 * help text that description() builds from the same table. Expected warnings are announced with
 * QTest::ignoreMessage() before the call that logs them, and a case fails if its announced warning
 * does not come.
 */
#include "TestMain.h"

#include "CommandLineParser.h"

namespace {
// The entry with an empty name ends the table, since init() is given no length. An option of type
// NONE stands alone; the other types take the next argument as their value.
OptionItemDescription clientOptions[] = {
    { "debug", "put client into debug mode", OptionItemDescription::NONE },
    { "help", "help", OptionItemDescription::NONE },
    { "stylesheet", "specify a stylesheet to be used", OptionItemDescription::STRING },
    { "", "", OptionItemDescription::NONE },
};

// The order matters to valuesBeforeAnErrorStay(), which needs count to come before flag.
OptionItemDescription typedOptions[] = {
    { "count", "a number", OptionItemDescription::NUMBER },
    { "flag", "a bool", OptionItemDescription::BOOL },
    { "host", "an address", OptionItemDescription::DOTTED_QUAD },
    { "name", "a string", OptionItemDescription::STRING },
    { "", "", OptionItemDescription::NONE },
};
}

class TestCommandLineParser : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void missingValueIsAnError();
    void valuesBeforeAnErrorStay();
    void typeChecks_data();
    void typeChecks();
    void typeTexts();
    void noTable();
    void unsetValueWarns();
    void helpText();
    void helpTextWraps();
    void chunks_data();
    void chunks();
};

void TestCommandLineParser::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("found");
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("stylesheet");

    QTest::newRow("option outside the table is ignored")
        << QStringList { "/usr/bin/Orvane", "--debug", "--other" } << 1 << QStringList { "debug" }
        << QString();
    // Names need two hyphens and values a separate argument, so none of these three is recognised
    // and the count is 0.
    QTest::newRow("single hyphen and joined value match nothing") << QStringList { "-debug",
        "--debug=1", "--stylesheet=a.qss" } << 0 << QStringList {} << QString();
    // Each row looks for its own option, so --help is a value and an option.
    QTest::newRow("value may look like an option")
        << QStringList { "--stylesheet", "--help" } << 2 << QStringList { "stylesheet", "help" }
        << QString("--help");
    // The count is of table entries found, not of arguments: two --stylesheet and one --help give
    // 2.
    QTest::newRow("repeated option keeps its first value")
        << QStringList { "--stylesheet", "a.qss", "--stylesheet", "b.qss", "--help" } << 2
        << QStringList { "stylesheet", "help" } << QString("a.qss");
    QTest::newRow("case-sensitive")
        << QStringList { "--DEBUG", "--Help" } << 0 << QStringList {} << QString();
}

void TestCommandLineParser::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, found);
    QFETCH(QStringList, set);
    QFETCH(QString, stylesheet);

    CommandLineParser parser;
    parser.init(clientOptions);
    QCOMPARE(parser.parse(arguments), found);
    for (const QString name : { "debug", "help", "stylesheet" })
        QCOMPARE(parser.isOptionSet(name), set.contains(name));
    // Asking for an unset option logs a warning and gives a null string, so values are read just
    // for options the row expects to be set.
    if (set.contains("stylesheet"))
        QCOMPARE(parser.optionValue("stylesheet"), stylesheet);
    if (set.contains("debug"))
        QCOMPARE(parser.optionValue("debug"), QString(""));
}

void TestCommandLineParser::missingValueIsAnError()
{
    CommandLineParser parser;
    parser.init(clientOptions);
    QTest::ignoreMessage(QtWarningMsg,
        "CommandLineParser::parse: not enough arguments for option: "
        "\"--stylesheet\"");
    // The first argument needs no special treatment, as it matches no option. Although --debug is
    // found, the missing value after --stylesheet turns the whole result into -1.
    QCOMPARE(parser.parse({ "app", "--debug", "--stylesheet" }), -1);
}

void TestCommandLineParser::valuesBeforeAnErrorStay()
{
    CommandLineParser parser;
    parser.init(typedOptions);
    QTest::ignoreMessage(
        QtWarningMsg, "CommandLineParser::parse: command line option is of incorrect type");
    // Options are looked up in table order, not in argument order: count is found and stored
    // first, then flag is refused because "yes" is not a bool. Callers that get -1 can therefore
    // still see some options set.
    QCOMPARE(parser.parse({ "--flag", "yes", "--count", "3" }), -1);
    QVERIFY(parser.isOptionSet("count"));
    QCOMPARE(parser.optionValue("count"), QString("3"));
    QVERIFY(!parser.isOptionSet("flag"));

    // A new parse starts from nothing.
    QCOMPARE(parser.parse({ "--name", "x" }), 1);
    QVERIFY(!parser.isOptionSet("count"));
}

void TestCommandLineParser::typeChecks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // A test row must stream exactly the type its column was declared with, so the enum values
    // become int before they are used.
    const int number = OptionItemDescription::NUMBER;
    const int boolean = OptionItemDescription::BOOL;
    const int quad = OptionItemDescription::DOTTED_QUAD;
    // Exponents, signs and fractions pass, so a NUMBER is not limited to whole digits and its
    // reader must be ready for them.
    QTest::newRow("number 1e3") << number << "1e3" << true;
    QTest::newRow("number -2.5") << number << "-2.5" << true;
    QTest::newRow("number abc") << number << "abc" << false;
    QTest::newRow("bool TRUE") << boolean << "TRUE" << true;
    QTest::newRow("bool false") << boolean << "false" << true;
    QTest::newRow("bool yes") << boolean << "yes" << false;
    QTest::newRow("quad 10.0.0.1") << quad << "10.0.0.1" << true;
    QTest::newRow("quad host name") << quad << "localhost" << false;
    QTest::newRow("string empty") << int(OptionItemDescription::STRING) << "" << true;
}

void TestCommandLineParser::typeChecks()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    const auto optionType = OptionItemDescription::OptionItemType(type);
    QCOMPARE(OptionItemDescription::canConvertToType(value, optionType), accepted);

    // The same check decides a parse.
    OptionItemDescription table[]
        = { { "opt", "", optionType }, { "", "", OptionItemDescription::NONE } };
    CommandLineParser parser;
    parser.init(table);
    if (!accepted)
        QTest::ignoreMessage(
            QtWarningMsg, "CommandLineParser::parse: command line option is of incorrect type");
    // An empty string given as an argument counts as a value for STRING; it is not the same as a
    // missing one.
    QCOMPARE(parser.parse({ "--opt", value }), accepted ? 1 : -1);
}

void TestCommandLineParser::typeTexts()
{
    using D = OptionItemDescription;
    // Goes from type to text and back, in upper case to show that the lookup ignores case. NONE is
    // looked up by the word "none" instead of its own text.
    for (D::OptionItemType type : { D::NONE, D::NUMBER, D::STRING, D::BOOL, D::DOTTED_QUAD }) {
        const QString text = D::returnStringForType(type);
        QCOMPARE(D::returnTypeForString(type == D::NONE ? QString("none") : text.toUpper()), type);
    }
    QCOMPARE(D::returnStringForType(D::DOTTED_QUAD), QString("dotted quad"));
    // A null string is kept for unknown types, as the next check shows, so the text for NONE must
    // not be null even if it is empty.
    QVERIFY(!D::returnStringForType(D::NONE).isNull());

    QTest::ignoreMessage(QtWarningMsg, "returnStringForType: found an unknown type");
    QVERIFY(D::returnStringForType(D::OptionItemType(9)).isNull());
    QTest::ignoreMessage(QtWarningMsg, "returnTypeForString: found an unknown type: \"float\"");
    // An unknown name also comes back as NONE, so the warning is what tells it apart from "none".
    QCOMPARE(D::returnTypeForString("float"), D::NONE);
    QTest::ignoreMessage(QtWarningMsg, "canConvertToType: shouldn't be called with a type of NONE");
    QVERIFY(!D::canConvertToType("x", D::NONE));
}

void TestCommandLineParser::noTable()
{
    CommandLineParser parser;
    QCOMPARE(parser.parse({ "--debug" }), 0);
    // Without init() there is no table: parsing finds nothing, and the help text is null.
    QVERIFY(parser.description().isNull());
    QVERIFY(!parser.isOptionSet("debug"));
}

void TestCommandLineParser::unsetValueWarns()
{
    CommandLineParser parser;
    parser.init(clientOptions);
    QCOMPARE(parser.parse({}), 0);
    QTest::ignoreMessage(
        QtWarningMsg, "OptionParser::optionValue: value was not set: \"stylesheet\"");
    QVERIFY(parser.optionValue("stylesheet").isNull());
}

void TestCommandLineParser::helpText()
{
    CommandLineParser parser;
    parser.init(clientOptions);
    // The first column is as wide as its longest entry, "--stylesheet <string>" with 21
    // characters; shorter entries are padded so that the colons line up.
    const QString expected = "--debug               : put client into debug mode\n"
                             "--help                : help\n"
                             "--stylesheet <string> : specify a stylesheet to be used\n";
    QCOMPARE(parser.description(), expected);
}

void TestCommandLineParser::helpTextWraps()
{
    OptionItemDescription table[] = {
        { "master",
            "address of the master to use when the network does not let broadcasts through "
            "to this computer",
            OptionItemDescription::DOTTED_QUAD },
        { "x", "a", OptionItemDescription::NONE },
        { "", "", OptionItemDescription::NONE },
    };
    CommandLineParser parser;
    parser.init(table);
    // First column "--master <dotted quad> " is 23 wide: 57 left for the text.
    const QString expected
        = "--master <dotted quad> : address of the master to use when the network does not \n"
          "                         let broadcasts through to this computer \n"
          "--x                    : a\n";
    QCOMPARE(parser.description(), expected);
    for (const QString& line : expected.split('\n'))
        QVERIFY(line.length() <= 81);
}

void TestCommandLineParser::chunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("fits") << "one two" << 20 << QStringList { "one two " };
    // Each piece keeps a space after its last word. "abc def" has 7 characters, which is not less
    // than 7, so it is split.
    QTest::newRow("strictly less than width") << "abc def" << 7 << QStringList { "abc ", "def " };
    // Two spaces in a row enclose an empty word, which adds its own space to the piece.
    QTest::newRow("runs of spaces survive") << "a  b" << 20 << QStringList { "a  b " };
    QTest::newRow("word wider than the column stands alone")
        << "to supercalifragilistic x" << 6 << QStringList { "to ", "supercalifragilistic ", "x " };
    // No word fits a width of 0, yet each must still be taken, one to a piece, or the splitting
    // would not end.
    QTest::newRow("zero width still ends") << "a b" << 0 << QStringList { "a ", "b " };
}

void TestCommandLineParser::chunks()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QStringList, pieces);
    QCOMPARE(createChunks(text, width), pieces);
}

ORVANE_TEST_MAIN(TestCommandLineParser)
#include "tst_commandlineparser.moc"
