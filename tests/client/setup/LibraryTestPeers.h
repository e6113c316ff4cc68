/*
 * One object serves as both the LibraryPeers and the ShellPieces instance, from its constructor to
 * its destructor. Library items that ask it for a master, a local source or a node by id get
 * recording nodes, and both nodes write to one shared call list with one clock, so the order of
 * calls across them can be checked. A test sets the flags, canned answers and box answer first,
 * runs the item, then reads what was recorded.
 */
#pragma once

#include "LibraryPeers.h"
#include "RecordingNode.h"
#include "ShellPieces.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSharedPointer>

// The peers of the music library items in a test: a recording master and a
// recording desktop source, found by their ids as the node factory would;
// the boxes the items show are recorded and answered as scripted.
class LibraryTestPeers : public LibraryPeers, public ShellPieces
{
public:
    struct Box
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    LibraryTestPeers()
    {
        clock.start();
        masterNode.reset(new RecordingNode("master", &calls, &clock));
        sourceNode.reset(new RecordingNode("source", &calls, &clock));
        known.insert(sourceNode->id(), sourceNode);
        // The master answers with the same id that `known` holds, so asking it and then calling
        // node() leads to sourceNode.
        masterNode->answer("nodeForSourceId", sourceNode->id().toString());
        LibraryPeers::setInstance(this);
        ShellPieces::setInstance(this);
    }
    ~LibraryTestPeers() override
    {
        LibraryPeers::setInstance(nullptr);
        ShellPieces::setInstance(nullptr);
    }

    QSharedPointer<Node> master(Discovery*) override
    {
        return haveMaster ? masterNode.staticCast<Node>() : QSharedPointer<Node>();
    }
    QSharedPointer<Node> localSource(Discovery*) override
    {
        return haveLocalSource ? sourceNode.staticCast<Node>() : QSharedPointer<Node>();
    }
    // An unknown id gives a null pointer; the master's own id is not entered, and haveLocalSource
    // has no effect here.
    QSharedPointer<Node> node(const QUuid& id) override { return known.value(id); }

    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        boxes << Box {icon, title, text, buttons, defaultButton};
        return boxAnswer;
    }

    // The calls of one method, in order.
    QList<RecordingNode::Call> callsOf(const QString& method) const
    {
        QList<RecordingNode::Call> found;
        for (const RecordingNode::Call& call : calls) {
            if (call.method == method)
                found << call;
        }
        return found;
    }

    // The clock and call list are declared before the nodes that receive their addresses, so they
    // are destroyed after these members.
    QElapsedTimer clock;
    QList<RecordingNode::Call> calls;
    QSharedPointer<RecordingNode> masterNode;
    QSharedPointer<RecordingNode> sourceNode;
    QHash<QUuid, QSharedPointer<Node>> known;
    bool haveMaster = true;
    bool haveLocalSource = true;
    QList<Box> boxes;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Yes;
};
