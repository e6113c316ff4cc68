#pragma once

#include "../../messaging/LocalPellor.h"
#include "RPCNode.h"
#include "SourceManager.h"
#include "TestLibrary.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>

// The test kind of library as the manager loads and creates it: type
// "test", available as soon as its file is open unless it is named
// "Offline" (which then never connects to the master).
class ManagedTestSource : public TestSource
{
    Q_OBJECT
public:
    ManagedTestSource() { created().append(this); }
    void postDbInit() override
    {
        TestSource::postDbInit();
        testDb()->setAvailable(testDb()->humanName() != "Offline");
    }
    // Every one made so far that still exists.
    static QList<QPointer<ManagedTestSource>>& created()
    {
        static QList<QPointer<ManagedTestSource>> list;
        return list;
    }
    static ManagedTestSource* byName(const QString& name)
    {
        for (const auto& source : created()) {
            if (source && source->name() == name)
                return source;
        }
        return nullptr;
    }
};

namespace ManagerTest {

inline void registerTestType()
{
    SourceManager::registerType("test", [] { return new ManagedTestSource; });
}

// Writes a library file of the test type into the database directory:
// the given tracks as (title, stored path) pairs. Gives its uuid text.
inline QString writeLibrary(const QString& fileName, const QString& name,
                            const QList<QPair<QString, QString>>& tracks = {},
                            const QString& path = QString(), const QString& type = "test")
{
    TestSource source;
    if (!source.testDb()->init(fileName))
        return QString();
    source.testDb()->setDbProperty("type", type);
    source.testDb()->setDbProperty("name", name);
    if (!path.isEmpty())
        source.testDb()->setLibraryPath(path);
    for (const auto& track : tracks)
        source.testDb()->addTrack(track.first, track.second);
    return source.uuid().toString();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A node for the stand-in master, connected.
inline QSharedPointer<Node> masterNode(const LocalPellor& pellor)
{
    QSharedPointer<RPCNode> node(new RPCNode);
    QSignalSpy connected(node.data(), &Node::connected);
    node->initFromBroadcast(pellor.announcement({"master"}));
    connected.wait(10000);
    return node;
}

}
