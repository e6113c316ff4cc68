/*
 * Looks up a value in nested variant maps and lists by a slash-separated path such as
 * "album[*]/name(?type=cd)". getData() takes one step at a time: parseStep() turns it into a key,
 * an optional list selector and a condition, the condition is tested on the current map, and the
 * function calls itself with the value under the key and the rest of the path. An empty path ends
 * the descent and returns what was reached. A step that can't be followed gives an invalid
 * variant, which the [*] selector leaves out of its results.
 */
#include "VariantPath.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QStringList>

namespace {

class Condition
{
public:
    virtual ~Condition() = default;
    virtual bool isValid(const QVariantMap&) const { return true; }
};

class ValueCondition : public Condition
{
public:
    enum Operator
    {
        Equal,
        NotEqual
    };

    // Anchored, the pattern must cover the whole value: "cd" accepts "CD" but not "cds".
    ValueCondition(const QString& key, const QString& pattern, Operator op)
        : m_key(key)
        , m_pattern(QRegularExpression::anchoredPattern(pattern),
              QRegularExpression::CaseInsensitiveOption)
        , m_operator(op)
    {
    }

    bool isValid(const QVariantMap& map) const override
    {
        // A missing key reads as empty text, so (?type!=cd) accepts a map that has no type.
        const QString text = map.value(m_key).toString();
        const bool matches = m_pattern.match(text).hasMatch();
        return m_operator == Equal ? matches : !matches;
    }

private:
    QString m_key;
    QRegularExpression m_pattern;
    Operator m_operator;
};

class AndCondition : public Condition
{
public:
    explicit AndCondition(const QList<QSharedPointer<Condition>>& conditions)
        : m_conditions(conditions)
    {
    }

    bool isValid(const QVariantMap& map) const override
    {
        bool valid = true;
        for (const auto& condition : m_conditions)
            valid = condition->isValid(map) && valid;
        return valid;
    }

private:
    QList<QSharedPointer<Condition>> m_conditions;
};

struct Selector
{
    enum Kind
    {
        Key,
        AllElements,
        OneElement
    };

    QString key;
    Kind kind = Key;
    int index = -1;
    QSharedPointer<Condition> condition;
};

const QString& separator()
{
    static const QString sep = QStringLiteral("/");
    return sep;
}

const QRegularExpression& listSelector()
{
    // Takes "album[2]" apart into "album" and "2". Anything else in the brackets, such as -1,
    // doesn't match, and the whole text is then the key.
    static const QRegularExpression pattern(QStringLiteral("^(.*)\\[(\\*|[0-9]+)\\]"));
    return pattern;
}

QString head(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.first();
}

QStringList tail(const QStringList& list)
{
    return list.size() < 2 ? QStringList() : list.mid(1);
}

// Finds the next condition of a step from position 'from'. Returns false when
// there are no more (also after a malformed one, which is logged); otherwise
// fills condition and moves 'from' past it.
bool getCondition(const QString& step, int& from, QSharedPointer<Condition>& condition)
{
    const int start = step.indexOf(QLatin1String("(?"), from);
    if (start < 0 || start + 2 >= step.length())
        return false;

    // The opening "(?" counts as the first level, so groups in a pattern are kept whole:
    // "(?type=(cd|lp))" ends at its second ")".
    int depth = 1;
    int at = start + 2;
    for (; at < step.length(); ++at) {
        const QChar c = step.at(at);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            break;
    }
    if (depth != 0) {
        qWarning() << "getCondition: found mismatched parentheses:" << step << depth;
        return false;
    }

    const QString text = step.mid(start + 2, at - start - 2);
    // The last "=" splits, so a pattern can't contain one. In "type!=cd" it is at 5, and the "!"
    // at 4 leaves "type" as the key.
    const int equals = text.lastIndexOf(QLatin1Char('='));
    if (equals < 0) {
        qWarning() << "getCondition: failed to parse condition:" << text;
        return false;
    }
    const QString pattern = text.mid(equals + 1);
    if (equals > 0 && text.at(equals - 1) == QLatin1Char('!'))
        condition.reset(
            new ValueCondition(text.left(equals - 1), pattern, ValueCondition::NotEqual));
    else
        condition.reset(new ValueCondition(text.left(equals), pattern, ValueCondition::Equal));
    // Resume right after the ")", so that adjacent conditions such as
    // (?x=1)(?y=2) are all found.
    from = at + 1;
    return true;
}

Selector parseStep(const QString& step)
{
    Selector selector;
    // Conditions are cut off first, because brackets in a pattern would pass for an index:
    // "name(?year=199[89])" would ask for element 89.
    const int conditionsAt = step.indexOf(QLatin1String("(?"));
    const QString keyPart = conditionsAt < 0 ? step : step.left(conditionsAt);

    const QRegularExpressionMatch match = listSelector().match(keyPart);
    if (match.hasMatch()) {
        selector.key = match.captured(1);
        const QString index = match.captured(2);
        if (index == QLatin1String("*")) {
            selector.kind = Selector::AllElements;
        } else {
            selector.kind = Selector::OneElement;
            bool ok = false;
            selector.index = index.toInt(&ok);
            if (!ok)
                selector.index = -1; // too large for any list
        }
    } else {
        selector.key = keyPart;
    }

    QList<QSharedPointer<Condition>> conditions;
    int from = 0;
    QSharedPointer<Condition> condition;
    while (getCondition(step, from, condition))
        conditions.append(condition);

    // The base condition accepts every map, so getData() needs no null check.
    if (conditions.isEmpty())
        selector.condition.reset(new Condition);
    else if (conditions.size() == 1)
        selector.condition = conditions.first();
    else
        selector.condition.reset(new AndCondition(conditions));
    return selector;
}

}

QVariant getData(const QString& path, const QVariant& data)
{
    if (path.isEmpty())
        return data;

    const QVariantMap map = data.toMap();
    if (map.isEmpty())
        return QVariant();

    // Splitting comes before parsing, so a slash inside a condition also ends the step. Empty
    // parts are dropped: "a//b" is the same as "a/b".
    const QStringList steps = path.split(separator(), Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return data;
    const Selector selector = parseStep(head(steps));
    const QString rest = tail(steps).join(separator());

    // The condition looks at the map holding the key, not at the value under it; to filter list
    // elements it goes on the step after [*].
    if (!selector.condition->isValid(map))
        return QVariant();

    const QVariant value = map.value(selector.key);
    if (selector.kind == Selector::Key)
        return getData(rest, value);

    const QVariantList list = value.toList();
    if (list.isEmpty())
        return QVariant();

    if (selector.kind == Selector::OneElement) {
        if (selector.index >= 0 && selector.index < list.size())
            return getData(rest, list.at(selector.index));
        return QVariant();
    }

    QVariantList results;
    for (const QVariant& element : list) {
        const QVariant result = getData(rest, element);
        if (result.isValid())
            results.append(result);
    }
    // Stays a list even when no element gave a result; a second [*] in the path nests lists in it.
    return QVariant(results);
}
