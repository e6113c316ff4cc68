#include "TestMain.h"

#include "DeezerPlaylistDialog.h"
#include "DeezerStandIn.h"
#include "ItemRoles.h"
#include "VariantTableModel.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

// The add-to-playlist dialog, offscreen: its form, when Add may be pressed,
// the add request it sends through the Deezer client to the web stand-in,
// and the dialogs open.
class TestDeezerPlaylistDialog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DeezerTest::StandIn m_standIn;
    VariantTableModel m_playlists;

    ServiceTest::WebStandIn& web() { return *m_standIn.web; }

    // findChild searches all descendants and gives null when no child has both this type and this
    // name, so a renamed widget in the form shows up here as a null pointer.
    template <typename T>
    static T* part(QWidget* dialog, const char* name)
    {
        return dialog->findChild<T*>(QLatin1String(name));
    }

    // Closes the dialog (as the window's own close does) and lets it go.
    static void closeAndDelete(QWidget* dialog)
    {
        // The guard turns null when the dialog is destroyed. Delete-on-close is deferred, so the
        // check has to spin the event loop. On a timeout QTRY_VERIFY returns from this helper and
        // not from the calling test, which then runs on.
        QPointer<QWidget> guard(dialog);
        dialog->close();
        QTRY_VERIFY(guard.isNull());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_standIn.start(m_dir.path()));
        DeezerController::instance()->setAccessToken("tok");
        m_playlists.setColumnInfo({VariantModelColumnInfo("title", "Title")});
        // Maps the "id" key to IdRole and "title" to the display role, so the list shows titles
        // while the playlist id can be read from the same row.
        m_playlists.setRoleInfo({VariantModelRoleInfo("id", ItemRoles::IdRole),
                                 VariantModelRoleInfo("title", Qt::DisplayRole)});
    }

    void cleanupTestCase()
    {
        m_standIn.web.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init()
    {
        web().reset();
        m_playlists.setColumnData(QVariantList {QVariantMap {{"id", 501}, {"title", "Road"}},
                                                QVariantMap {{"id", 502}, {"title", "Rain"}}});
    }

    void form()
    {
        // The place markers in the title must reach the header unchanged, so the title may not
        // pass through a later arg() substitution.
        auto* dialog = new DeezerPlaylistDialog(42, "Song %1 %2", nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Attention!"));
        QCOMPARE(dialog->size(), QSize(400, 400));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(part<QLabel>(dialog, "promptHeader")->text(),
                 QStringLiteral("Add track Song %1 %2 to a playlist"));
        QCOMPARE(part<QLabel>(dialog, "promptBody")->text(),
                 QStringLiteral("Select a playlist to add track to."));
        QCOMPARE(part<QPushButton>(dialog, "yesButton")->text(), QStringLiteral("Add"));
        QCOMPARE(part<QPushButton>(dialog, "cancelButton")->text(), QStringLiteral("Cancel"));
        QVERIFY(part<QListView>(dialog, "listView"));
        QVERIFY(part<QWidget>(dialog, "DeezerPlaylistDialog"));
        closeAndDelete(dialog);
    }

    void addNeedsACurrentRow()
    {
        auto* dialog = new DeezerPlaylistDialog(42, "Song", nullptr);
        auto* add = part<QPushButton>(dialog, "yesButton");
        auto* list = part<QListView>(dialog, "listView");
        QVERIFY(!add->isEnabled());
        dialog->setModel(&m_playlists);
        dialog->show();
        // Setting a model and showing the list makes no row current, so Add stays disabled with
        // two playlists on view.
        QVERIFY(!add->isEnabled());
        // Pressed anyway: nothing named playlist 0.
        QMetaObject::invokeMethod(dialog, "onAdd");
        list->setCurrentIndex(m_playlists.index(1, 0));
        QVERIFY(add->isEnabled());
        // A new list has no current row.
        m_playlists.setColumnData(QVariantList {QVariantMap {{"id", 503}}});
        QVERIFY(!add->isEnabled());
        list->setCurrentIndex(m_playlists.index(0, 0));
        QVERIFY(add->isEnabled());
        closeAndDelete(dialog);
        // Cancel sends nothing either: a probe is the only request.
        QSignalSpy probe(DeezerController::instance(), &DeezerController::categoriesChanged);
        // This request marks a point in the log: once its answer is in, a request sent earlier by
        // onAdd or by closing would stand beside it and break the comparison with a one-entry
        // list.
        DeezerController::instance()->getCategories();
        QTRY_COMPARE_WITH_TIMEOUT(probe.count(), 1, 20000);
        QCOMPARE(m_standIn.targets(), QStringList {"GET /2.0/editorial"});
    }

    void addSends()
    {
        // A QPointer, since the click below closes and deletes the dialog.
        QPointer<DeezerPlaylistDialog> dialog = new DeezerPlaylistDialog(42, "Song", nullptr);
        dialog->setModel(&m_playlists);
        dialog->show();
        part<QListView>(dialog, "listView")->setCurrentIndex(m_playlists.index(1, 0));
        // The spy watches the controller, so the answer may arrive after the dialog is gone. It is
        // set up before the click so that the signal can't be missed.
        QSignalSpy added(DeezerController::instance(), &DeezerController::trackAddedToPlaylist);
        QTest::mouseClick(part<QPushButton>(dialog, "yesButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(!DeezerPlaylistDialog::haveInstance());
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 20000);
        const QJsonArray log = web().log();
        QCOMPARE(log.size(), 1);
        const QJsonObject request = log.first().toObject();
        QCOMPARE(request.value("method").toString(), QStringLiteral("POST"));
        // Row 1 holds id 502, which goes into the path; the track id 42 from the constructor goes
        // into the body.
        QCOMPARE(request.value("path").toString(),
                 QStringLiteral("/2.0/playlist/502/tracks?access_token=tok"));
        QCOMPARE(request.value("body").toString(), QStringLiteral("songs=42"));
    }

    void cancelCloses()
    {
        QPointer<DeezerPlaylistDialog> dialog = new DeezerPlaylistDialog(42, "Song", nullptr);
        dialog->setModel(&m_playlists);
        dialog->show();
        // With a row current, Add would be possible, so the empty log below is due to Cancel and
        // not to a missing choice.
        part<QListView>(dialog, "listView")->setCurrentIndex(m_playlists.index(0, 0));
        QTest::mouseClick(part<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(web().log().isEmpty());
    }

    void instances_data()
    {
        QTest::addColumn<bool>("newerClosesFirst");
        QTest::newRow("newer closes first") << true;
        QTest::newRow("older closes first") << false;
    }

    void instances()
    {
        QFETCH(bool, newerClosesFirst);
        // Holds because the earlier tests wait until their dialogs are deleted.
        QVERIFY(!DeezerPlaylistDialog::haveInstance());
        auto* older = new DeezerPlaylistDialog(1, "a", nullptr);
        QVERIFY(DeezerPlaylistDialog::haveInstance());
        auto* newer = new DeezerPlaylistDialog(2, "b", nullptr);
        // With two dialogs open, closing either one must leave haveInstance() true. A single
        // pointer or flag cleared by the first close would fail here; both orders are run because
        // such a mistake might show in just one.
        closeAndDelete(newerClosesFirst ? newer : older);
        QVERIFY(DeezerPlaylistDialog::haveInstance());
        closeAndDelete(newerClosesFirst ? older : newer);
        QVERIFY(!DeezerPlaylistDialog::haveInstance());
    }
};

ORVANE_GUI_TEST_MAIN(TestDeezerPlaylistDialog)
#include "tst_deezerplaylistdialog.moc"
