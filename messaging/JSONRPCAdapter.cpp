/*
 * Lets JSON-RPC requests call the methods of a QObject through Qt's meta-object system.
 * setSubject() gathers the callable methods into a map from name to method index. call() parses a
 * request, checks its shape, runs it through invoke() and writes the answer; invoke() can also be
 * used directly with variants. Arguments are first tested for convertibility and then placed in
 * typed holders, whose addresses go to QMetaMethod::invoke. Errors travel through lastError, which
 * invoke() resets at its start and call() reads to choose between a result and an error answer.
 */
#include "JSONRPCAdapter.h"

#include "JSON.h"
#include "LogQuote.h"
#include "Settings.h"

#include <QDebug>
#include <QSharedPointer>
#include <QTime>

namespace {

const QString METHODS_NAME = QStringLiteral("methods");

// QMetaMethod::invoke takes at most this many arguments.
constexpr int MAX_ARGUMENTS = 10;

// Owns one argument or return value in its exact C++ type. The generic arguments it hands out
// point into the holder, so it must stay alive until the call has returned.
class VariantToArgBase
{
public:
    virtual ~VariantToArgBase() = default;
    virtual QGenericArgument getArg() const = 0;
    virtual QGenericReturnArgument getReturnArg() = 0;
    virtual QVariant dataAsVariant() const = 0;

    // Must cover the same types as supported(): parameters are checked with supported() first, and
    // a type create() does not know yields a null pointer.
    static QSharedPointer<VariantToArgBase> create(int typeId, const QVariant& value);
    static bool supported(int typeId);
};

template<typename T>
class VariantToArg : public VariantToArgBase
{
public:
    explicit VariantToArg(const T& value)
        : m_value(value)
    {
    }
    QGenericArgument getArg() const override
    {
        // Qt wants the registered type name together with an untyped address, so T must be a type
        // known to QMetaType.
        return QGenericArgument(QMetaType::typeName(qMetaTypeId<T>()), &m_value);
    }
    QGenericReturnArgument getReturnArg() override
    {
        return QGenericReturnArgument(QMetaType::typeName(qMetaTypeId<T>()), &m_value);
    }
    // Read after the call, when the method has written its return value into m_value.
    QVariant dataAsVariant() const override { return QVariant::fromValue(m_value); }

private:
    T m_value;
};

// For parameters declared as QVariant: the value is passed as it is, with no conversion.
class VariantToArgVariant : public VariantToArgBase
{
public:
    explicit VariantToArgVariant(const QVariant& value)
        : m_value(value)
    {
    }
    QGenericArgument getArg() const override { return QGenericArgument("QVariant", &m_value); }
    QGenericReturnArgument getReturnArg() override
    {
        return QGenericReturnArgument("QVariant", &m_value);
    }
    QVariant dataAsVariant() const override { return m_value; }

private:
    QVariant m_value;
};

// Fills the unused argument places. QMetaMethod::invoke counts arguments up to the first one
// without a name, so an empty argument ends the list.
class VariantToArgNull : public VariantToArgBase
{
public:
    QGenericArgument getArg() const override { return QGenericArgument(); }
    QGenericReturnArgument getReturnArg() override { return QGenericReturnArgument(); }
    QVariant dataAsVariant() const override { return QVariant(); }
};

// Gives the value as a T: directly if it already has that type, otherwise by converting a copy. A
// failed conversion yields a default T, which is also how a return holder made from an invalid
// variant gets its initial value.
template<typename T>
T converted(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<T>())
        return value.value<T>();
    QVariant copy = value;
    if (copy.convert(qMetaTypeId<T>()))
        return copy.value<T>();
    return T();
}

bool VariantToArgBase::supported(int typeId)
{
    switch (typeId) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::Int:
    case QMetaType::LongLong: // qint64; Qt records it under this id
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QVariant:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QTime:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

QSharedPointer<VariantToArgBase> VariantToArgBase::create(int typeId, const QVariant& value)
{
    switch (typeId) {
    case QMetaType::QString:
        return QSharedPointer<VariantToArgBase>(new VariantToArg<QString>(qvariant_cast<QString>(value)));
    case QMetaType::QStringList:
        return QSharedPointer<VariantToArgBase>(
            new VariantToArg<QStringList>(qvariant_cast<QStringList>(value)));
    case QMetaType::Int:
        return QSharedPointer<VariantToArgBase>(new VariantToArg<int>(converted<int>(value)));
    case QMetaType::LongLong:
        return QSharedPointer<VariantToArgBase>(
            new VariantToArg<qlonglong>(converted<qlonglong>(value)));
    case QMetaType::Double:
        return QSharedPointer<VariantToArgBase>(new VariantToArg<double>(converted<double>(value)));
    case QMetaType::Bool:
        return QSharedPointer<VariantToArgBase>(new VariantToArg<bool>(converted<bool>(value)));
    case QMetaType::QVariant:
        return QSharedPointer<VariantToArgBase>(new VariantToArgVariant(value));
    case QMetaType::QVariantMap:
        return QSharedPointer<VariantToArgBase>(
            new VariantToArg<QVariantMap>(qvariant_cast<QVariantMap>(value)));
    case QMetaType::QVariantList:
        return QSharedPointer<VariantToArgBase>(
            new VariantToArg<QVariantList>(qvariant_cast<QVariantList>(value)));
    case QMetaType::QTime:
        return QSharedPointer<VariantToArgBase>(new VariantToArg<QTime>(converted<QTime>(value)));
    case QMetaType::QByteArray:
        return QSharedPointer<VariantToArgBase>(
            new VariantToArg<QByteArray>(qvariant_cast<QByteArray>(value)));
    default:
        // Reached for a return type without a holder, since parameter types were checked before.
        qWarning() << "VariantToArg: failed to create a specific class for type:"
                   << QMetaType::typeName(typeId);
        return QSharedPointer<VariantToArgBase>();
    }
}

}

class JSONRPCAdapter::JSONRPCAdapterPrivate : public QObject
{
public:
    explicit JSONRPCAdapterPrivate(JSONRPCAdapter* adapter)
        : QObject(adapter)
        , q(adapter)
        , verbose(Settings::getValue<bool>(Settings::SECTION_DEBUG + Settings::RPC_VERBOSE))
    {
    }

    void setSubject(QObject* subject, QFlags<QMetaMethod::MethodType> kinds);
    void findMethods();
    bool parametersMatch(const QMetaMethod& method, const QList<QVariant>& params) const;
    QString doError(const JSONRPC::Error& error, const QVariant& id, bool* ok);
    QVariant invoke(const QMetaMethod& method, QList<QVariant> params);

    JSONRPCAdapter* q;
    // Not owned and not tracked: it must outlive its use here or be replaced through setSubject().
    QObject* subject = nullptr;
    // Public name, with the prefix removed, to method index. The indices belong to the subject's
    // meta-object, so they mean nothing for an object of another class.
    QMap<QString, int> methods;
    QFlags<QMetaMethod::MethodType> kinds;
    // Outcome of the latest request; code 0 means success.
    JSONRPC::Error lastError = JSONRPC::NO_ERROR;
    // Read once at construction, so a changed setting takes effect only in a new adapter.
    bool verbose;
    QString prefix;
};

void JSONRPCAdapter::JSONRPCAdapterPrivate::setSubject(QObject* aSubject,
                                                       QFlags<QMetaMethod::MethodType> aKinds)
{
    subject = aSubject;
    kinds = aKinds;
    // Emptied before the null check, so that names of the previous subject cannot be called once
    // there is none.
    methods.clear();
    if (!subject) {
        qWarning() << "JSONRPCAdapterPrivate::setSubject: subject is NULL";
        return;
    }
    findMethods();
}

void JSONRPCAdapter::JSONRPCAdapterPrivate::findMethods()
{
    // setPrefix() may run before there is a subject; the prefix is then applied when setSubject()
    // gathers the methods.
    if (!subject)
        return;
    const QMetaObject* meta = subject->metaObject();
    // QObject's own signals and slots (deleteLater, destroyed, ...) are never
    // offered: a peer's notification must not be able to destroy the subject.
    const int first = QObject::staticMetaObject.methodCount();
    // methodCount() includes inherited methods, with base classes first, so starting after
    // QObject's own count leaves out exactly those of QObject.
    for (int i = first; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (!kinds.testFlag(method.methodType()))
            continue;
        QString name = QString::fromLatin1(method.methodSignature());
        const int blank = name.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            name = name.mid(blank + 1);
        // Cuts the parameter list off the signature: "play(int)" becomes "play".
        const int paren = name.indexOf(QLatin1Char('('));
        if (paren >= 0)
            name.truncate(paren);
        if (!prefix.isEmpty()) {
            // A prefix both selects and shortens: with "rpc_", the method "rpc_play" is offered as
            // "play" and a method "stop" is not offered.
            if (!name.startsWith(prefix))
                continue;
            name = name.mid(prefix.size());
        }
        // Overloads share one name and the highest index wins, so only one of them is reachable. A
        // subclass method likewise replaces an inherited one of the same name.
        methods.insert(name, i);
    }
}

// Records the error for lastError(), signals it and returns the finished answer text. call()
// passes that text on for malformed requests; invoke() drops it, because its caller gets a
// variant.
QString JSONRPCAdapter::JSONRPCAdapterPrivate::doError(const JSONRPC::Error& error,
                                                       const QVariant& id, bool* ok)
{
    lastError = error;
    emit q->error(error);
    if (ok)
        *ok = false;
    return JSONRPC::buildError(error, id);
}

// Checks everything the holders rely on before any of them is built: the count, the limit of
// invoke, a known type and a value that converts. It changes nothing in params; invoke() converts
// again for the actual call.
bool JSONRPCAdapter::JSONRPCAdapterPrivate::parametersMatch(const QMetaMethod& method,
                                                            const QList<QVariant>& params) const
{
    const int count = method.parameterCount();
    if (count == 0) {
        if (!params.isEmpty()) {
            qWarning() << "parametersMatch: json parameter list is not empty";
            return false;
        }
        return true;
    }
    if (count != params.size()) {
        qWarning() << "parametersMatch: json parameter lists are different lengths";
        return false;
    }
    if (count > MAX_ARGUMENTS) {
        qWarning() << "parametersMatch: more parameters than can be passed:" << count;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int type = method.parameterType(i);
        // A parameter type without a holder could only be passed as nothing.
        if (!VariantToArgBase::supported(type)) {
            qWarning() << "parametersMatch: unsupported parameter type:"
                       << method.parameterTypes().at(i);
            return false;
        }
        // A QVariant parameter takes any value, so there is nothing to convert.
        if (type == QMetaType::QVariant)
            continue;
        // convert() changes the variant it is called on, hence the copy. For an int parameter the
        // string "12" passes and "abc" does not.
        QVariant copy = params.at(i);
        if (!copy.convert(type)) {
            qWarning() << "parametersMatch: failed to convert parameter:" << i
                       << "to type:" << QMetaType::typeName(type);
            qWarning() << LogQuote::of(params.at(i));
            return false;
        }
    }
    return true;
}

QVariant JSONRPCAdapter::JSONRPCAdapterPrivate::invoke(const QMetaMethod& method,
                                                       QList<QVariant> params)
{
    QSharedPointer<VariantToArgBase> holders[MAX_ARGUMENTS];
    // Every place gets a holder, because all ten are dereferenced in the call below however few
    // parameters the method has.
    for (auto& holder : holders)
        holder.reset(new VariantToArgNull);
    for (int i = 0; i < method.parameterCount() && i < MAX_ARGUMENTS; ++i) {
        QSharedPointer<VariantToArgBase> holder
            = VariantToArgBase::create(method.parameterType(i), params.value(i));
        if (holder)
            holders[i] = holder;
    }
    // A return type without a holder leaves this null: the method still runs, but its value is not
    // fetched and the result is an invalid variant.
    QSharedPointer<VariantToArgBase> returnHolder;
    if (method.returnType() != QMetaType::Void)
        returnHolder = VariantToArgBase::create(method.returnType(), QVariant());

    if (verbose)
        qDebug() << "invoke:" << subject << method.methodSignature();

    // A direct connection runs the method in the calling thread before invoke returns. The holders
    // on this stack frame are therefore still alive, and the return value is ready to be read
    // afterwards.
    const bool invoked = method.invoke(
        subject, Qt::DirectConnection,
        returnHolder ? returnHolder->getReturnArg() : QGenericReturnArgument(),
        holders[0]->getArg(), holders[1]->getArg(), holders[2]->getArg(), holders[3]->getArg(),
        holders[4]->getArg(), holders[5]->getArg(), holders[6]->getArg(), holders[7]->getArg(),
        holders[8]->getArg(), holders[9]->getArg());
    if (!invoked)
        qWarning() << "JSONRPCAdapterPrivate::call: failed to invoke:" << method.methodSignature();
    return returnHolder ? returnHolder->dataAsVariant() : QVariant();
}

JSONRPCAdapter::JSONRPCAdapter(QObject* parent)
    : QObject(parent)
    , d(new JSONRPCAdapterPrivate(this))
{
}

JSONRPCAdapter::~JSONRPCAdapter() = default;

void JSONRPCAdapter::setSubject(QObject* subject, QFlags<QMetaMethod::MethodType> kinds)
{
    d->setSubject(subject, kinds);
}

void JSONRPCAdapter::setPrefix(QString prefix)
{
    d->prefix = prefix;
    d->findMethods();
}

QObject* JSONRPCAdapter::subject()
{
    return d->subject;
}

bool JSONRPCAdapter::callable(const QString& name) const
{
    return d->methods.contains(name);
}

JSONRPC::Error JSONRPCAdapter::lastError() const
{
    return d->lastError;
}

// Returns an invalid variant on failure, but a method may return one too, so callers tell the two
// apart by ok or lastError(). The id is used only for the error answer.
QVariant JSONRPCAdapter::invoke(QVariant id, QString method, QList<QVariant> params, bool* ok)
{
    if (ok)
        *ok = true;
    // Reset for every request; otherwise an earlier failure would make call() answer a successful
    // request with an error.
    d->lastError = JSONRPC::NO_ERROR;

    // Answered by the adapter before the lookup, so a subject's own method of this name cannot be
    // reached. The keys of a QMap come out sorted, and params are ignored.
    if (method == METHODS_NAME)
        return QStringList(d->methods.keys());

    if (!callable(method) || !d->subject) {
        qWarning() << "not callable: " << LogQuote::bounded(method);
        d->doError(JSONRPC::METHOD_NOT_FOUND_ERROR, id, ok);
        return QVariant();
    }
    const QMetaMethod meta = d->subject->metaObject()->method(d->methods.value(method));
    if (!d->parametersMatch(meta, params)) {
        qWarning() << "parameter mismatch calling:" << LogQuote::bounded(method) << " with "
                   << LogQuote::of(params);
        d->doError(JSONRPC::INVALID_PARAMS_ERROR, id, ok);
        return QVariant();
    }
    return d->invoke(meta, params);
}

// With a slot int sum(int, int), the request {"method":"sum","params":[2,3],"id":7} finds "sum",
// fills two int holders with 2 and 3, and is answered with result 5, id 7 and a null error. ok may
// be null; when given, it is false for every error answer.
QString JSONRPCAdapter::call(const QString& json, bool* ok)
{
    if (ok)
        *ok = true;
    const QVariant request = JSON::JSONToVariant(json);
    if (!request.isValid())
        return d->doError(JSONRPC::PARSE_ERROR, QVariant(), ok);
    // The id is not taken from a malformed request, so this answer carries an invalid one, as does
    // the answer to a parse error.
    if (!isValidCall(request))
        return d->doError(JSONRPC::INVALID_REQUEST_ERROR, QVariant(), ok);

    const QVariantMap map = request.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    // Parameters are matched by position. toList() turns an object into an empty list, which then
    // fits only methods without parameters.
    const QVariant result = invoke(id, map.value(QStringLiteral("method")).toString(),
                                   map.value(QStringLiteral("params")).toList(), ok);
    // invoke() reports failure only through lastError and ok, so the error answer is written here,
    // with the request's id.
    if (d->lastError.code != 0)
        return JSONRPC::buildError(d->lastError, id);
    return JSONRPC::buildResult(result, id);
}

bool JSONRPCAdapter::isValidCall(const QVariant& request)
{
    // A request that is not an object gives an empty map and so fails the test for required
    // members below.
    const QVariantMap map = request.toMap();
    if (map.isEmpty())
        qWarning() << "isValidCall: variant is empty";
    // Presence is what counts: a member whose value is null passes, so an "id" of null is
    // accepted.
    if (!map.contains(QStringLiteral("method")) || !map.contains(QStringLiteral("params"))
        || !map.contains(QStringLiteral("id"))) {
        qWarning() << "isValidCall: missing required entries";
        return false;
    }
    // Checked by type, because toString() in call() would quietly turn a number into a method
    // name.
    if (map.value(QStringLiteral("method")).userType() != QMetaType::QString) {
        qWarning() << "isValidCall: method is not a string";
        return false;
    }
    return true;
}
