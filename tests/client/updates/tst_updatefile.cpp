#include "TestMain.h"

#include "UpdateHostStandIn.h"
#include "client/updates/UpdateFile.h"
#include "client/updates/Updater.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// Update file downloads against the update host stand-in: the digest check,
// refusals before any request, redirects, limits, file names in the private
// update folder, existing files and the ends of a download's life.
class TestUpdateFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Owned by the test object: made in initTestCase() and deleted in cleanupTestCase(), where a
    // null pointer is harmless if the set-up stopped early.
    UpdateHostStandIn* m_http = nullptr;
    UpdateHostStandIn* m_https = nullptr;
    QString m_payloadPath;
    QByteArray m_payload;

    static QString folder() { return userCachedDataPath() + QStringLiteral("/updates"); }
    static QStringList folderEntries()
    {
        // QDir::System makes dangling links show up too, which QDir::Files alone leaves out. A
        // missing folder gives an empty list, and the default order by name lets two listings be
        // compared directly.
        return QDir(folder()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    }

    // The digest md5sum gives for body (16 raw bytes), written to the file
    // name in the temporary folder.
    QByteArray md5sum(const QByteArray& body, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // A file that can't be written gives an empty digest, which the caller has to check;
        // downloads() does so by asking for 16 bytes.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return QByteArray();
        // Closing flushes the buffered bytes; md5sum is another process and would otherwise read a
        // short file.
        file.close();
        return md5sumOfFile(path);
    }
    static QByteArray md5sumOfFile(const QString& path)
    {
        const OrvaneTest::ProcessResult r = OrvaneTest::run("md5sum", { path });
        // md5sum prints 32 hex digits before the file name, and these become 16 raw bytes. If it
        // printed nothing, the digest is empty.
        return QByteArray::fromHex(r.out.left(32));
    }
    static bool sameBytes(const QString& a, const QString& b)
    {
        // cmp exits with 0 only for identical content, so a missing or unreadable file counts as
        // different.
        return OrvaneTest::run("cmp", { a, b }).exitCode == 0;
    }
    // Fills the host markers wherever they stand, also inside a query: the "https to http fails"
    // row names {https} as its host and {http} in the redirect target.
    static QUrl expand(QString url, const UpdateHostStandIn* http, const UpdateHostStandIn* https)
    {
        url.replace("{http}", http->base());
        url.replace("{https}", https->base());
        return QUrl(url);
    }

    // Counts rather than a flag, so that a test can tell success, failure, both signals at once
    // and, with both at zero, a wait that ran out.
    struct Outcome
    {
        int downloaded = 0;
        int failures = 0;
    };
    // Waits for the one signal that ends a download.
    static Outcome waitForEnd(UpdateFile* file)
    {
        // The spies are connected after downloadFile() has returned, so even a refusal must be
        // signalled later from the event loop; a signal sent during the call would be missed and
        // the wait would run out.
        QSignalSpy downloaded(file, &UpdateFile::downloaded);
        QSignalSpy failure(file, &UpdateFile::failure);
        // On a time-out the macro executes a plain return, which doesn't compile in a function
        // that returns a value. Inside the lambda it only leaves the lambda, and the zero counts
        // then reach the caller.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(downloaded.count() + failure.count() > 0, 60000); }();
        return { int(downloaded.count()), int(failure.count()) };
    }
    // A download of the payload under path, ended with downloaded().
    std::unique_ptr<UpdateFile> fetchPayload(const QString& path)
    {
        m_http->putFile(path, m_payload);
        // No parent is given, so the returned pointer is the sole owner and the caller decides
        // when the download is destroyed.
        std::unique_ptr<UpdateFile> file(Updater::instance()->downloadFile(
            m_http->url(path), md5sumOfFile(m_payloadPath), nullptr));
        const Outcome outcome = waitForEnd(file.get());
        // Null stands for a download that failed or never ended, so callers verify the pointer
        // before they use it.
        if (outcome.downloaded != 1)
            return nullptr;
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(OrvaneTest::havePrograms({ "md5sum", "head", "cmp", "openssl" }));
        // The size cap that the tests change is written to this temporary settings file.
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        m_payloadPath = m_dir.filePath("payload");
        const OrvaneTest::ProcessResult made
            = OrvaneTest::run("sh", { "-c", "head -c 307200 /dev/urandom > " + m_payloadPath });
        QCOMPARE(made.exitCode, 0);
        QFile payload(m_payloadPath);
        QVERIFY(payload.open(QIODevice::ReadOnly));
        m_payload = payload.readAll();
        // existingFiles() changes the byte at offset 150000, so the payload must stay longer than
        // that.
        QCOMPARE(m_payload.size(), 307200);
        m_http = new UpdateHostStandIn;
        QVERIFY(m_http->isRunning());
        // The certificate and key must exist before the second host is started with their paths,
        // and the certificate is handed to ServiceTest::trust() before any https download begins.
        QVERIFY(ServiceTest::makeCertificate(m_dir.path(), "updates", "IP:127.0.0.1"));
        ServiceTest::trust(m_dir.filePath("updates.crt"));
        m_https = new UpdateHostStandIn(
            { "--cert", m_dir.filePath("updates.crt"), "--key", m_dir.filePath("updates.key") });
        QVERIFY(m_https->isRunning());
    }

    void cleanupTestCase()
    {
        delete m_http;
        delete m_https;
        // No event loop runs after this point, so objects waiting on deleteLater() are deleted
        // here; the null receiver means those of every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init()
    {
        m_http->reset();
        m_https->reset();
        // Puts the cap back to 1073741824 bytes, since a row of downloads() may have lowered it to
        // 100000 and the setting outlives the row.
        Settings::setValue<qint64>(
            Settings::SECTION_DESKTOP + Settings::UPDATE_MAX_BYTES, qint64(1) << 30);
    }

    // The digest column holds a keyword that downloads() turns into bytes, and the body "payload"
    // stands for the random payload. A cap of 0 leaves the one from init(), requested tells
    // whether a host may see any request, and an empty warning is not checked.
    void downloads_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("warning");

        const QString file = "{http}/files/Setup-2.3.1.dmg";
        const QByteArray payload = "payload";
        const qint64 noCap = 0;
        QTest::newRow("200, right digest")
            << file << payload << "right" << noCap << true << true << "";
        QTest::newRow("404") << "{http}/status/404/Setup.dmg" << payload << "right" << noCap
                             << false << true << "failed to download update ";
        QTest::newRow("cut mid-body") << "{http}/cut/100000/40000/Setup.dmg" << payload
                                      << "right" << noCap << false << true
                                      << "failed to download update ";
        QTest::newRow("wrong digest") << file << payload << "wrong" << noCap << false << true
                                      << "MD5 verification failed. Should be ";
        QTest::newRow("empty digest")
            << file << payload << "empty" << noCap << false << false << "update download refused";
        QTest::newRow("15-byte digest")
            << file << payload << "short" << noCap << false << false << "update download refused";
        QTest::newRow("non-hex digest")
            << file << payload << "junk" << noCap << false << false << "update download refused";
        // The path names a real file and the digest is its own, so the scheme is the one thing
        // left to refuse.
        QTest::newRow("file: URL") << "file://" + m_payloadPath << payload << "right" << noCap
                                   << false << false << "update download refused";
        QTest::newRow("ftp: URL") << "ftp://127.0.0.1:1/Setup.dmg" << payload << "right" << noCap
                                  << false << false << "update download refused";
        // Resolved against /moved/location, the target ../files/Setup-2.3.1.dmg becomes
        // /files/Setup-2.3.1.dmg, which both hosts serve.
        QTest::newRow("relative 302 followed")
            << "{http}/moved/location?to=../files/Setup-2.3.1.dmg" << payload << "right"
            << noCap << true << true << "";
        // This row and the next sit on both sides of the limit: five redirects still reach the
        // body, six end in failure.
        QTest::newRow("fifth redirect followed")
            << "{http}/redirect/5" << QByteArray("redirected") << "right" << noCap << true << true
            << "";
        QTest::newRow("sixth redirect fails")
            << "{http}/redirect/6" << QByteArray("redirected") << "right" << noCap << false
            << true << "failed to download update ";
        QTest::newRow("https to https followed")
            << "{https}/moved/location?to=/files/Setup-2.3.1.dmg" << payload << "right" << noCap
            << true << true << "";
        QTest::newRow("https to http fails")
            << "{https}/moved/location?to={http}/files/Setup-2.3.1.dmg" << payload << "right"
            << noCap << false << true << "failed to download update ";
        // The cap is inclusive: 100000 bytes pass under a cap of 100000, and one byte more fails.
        QTest::newRow("at the cap") << "{http}/big/100000" << QByteArray(100000, 'x') << "right"
                                    << qint64(100000) << true << true << "";
        QTest::newRow("over the cap")
            << "{http}/big/100001" << QByteArray(100001, 'x') << "right" << qint64(100000)
            << false << true << "failed to download update  \"larger than 100000 bytes\"";
    }

    // Turns the row's keywords into a body and a digest, runs one download and compares the
    // signals, log, requests and folder with the row. The folder is listed before the download
    // starts, so success must add exactly one entry and failure none.
    void downloads()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(QString, digest);
        QFETCH(qint64, cap);
        QFETCH(bool, ok);
        QFETCH(bool, requested);
        QFETCH(QString, warning);

        if (body == "payload")
            body = m_payload;
        m_http->putFile("/files/Setup-2.3.1.dmg", m_payload);
        m_https->putFile("/files/Setup-2.3.1.dmg", m_payload);
        if (cap > 0)
            Settings::setValue<qint64>(Settings::SECTION_DESKTOP + Settings::UPDATE_MAX_BYTES, cap);
        // The file "expected" written here is used again below, where cmp compares the download
        // with it.
        const QByteArray right = md5sum(body, "expected");
        QCOMPARE(right.size(), 16);
        // One extra byte gives a digest of full length for other content, so this row gets past
        // the length check and fails only after the body has arrived.
        const QByteArray wrong = md5sum(body + "!", "other");
        QByteArray md5;
        if (digest == "right")
            md5 = right;
        else if (digest == "wrong")
            md5 = wrong;
        else if (digest == "short")
            md5 = right.left(15);
        else if (digest == "junk")
            md5 = QByteArray::fromHex("not a digest: " + right.toHex().left(20));
        // fromHex() skips characters that are not hex digits. The "junk" text keeps a, d and e
        // plus 20 digits, so 23 digits make 12 bytes: not empty, but not the 16 of a digest
        // either.
        QVERIFY(digest == "empty" || !md5.isEmpty());
        const QStringList before = folderEntries();

        // Capturing starts before downloadFile(), so a warning logged during that call is kept as
        // well.
        ServiceTest::LogCapture log;
        const QUrl target = expand(url, m_http, m_https);
        std::unique_ptr<UpdateFile> file(Updater::instance()->downloadFile(target, md5, nullptr));
        const Outcome outcome = waitForEnd(file.get());
        const QStringList lines = log.all();

        QCOMPARE(outcome.downloaded, ok ? 1 : 0);
        QCOMPARE(outcome.failures, ok ? 0 : 1);
        QCOMPARE(file->valid(), ok);
        // The reply is gone once the download has ended, whether it succeeded or failed.
        QVERIFY(!file->reply());
        if (!warning.isEmpty())
            QVERIFY2(log.contains(warning), qPrintable(lines.join('\n')));
        const QStringList seen = m_http->paths() + m_https->paths();
        QCOMPARE(!seen.isEmpty(), requested);
        // The joined list above can't tell the hosts apart. Here the https host was asked, and the
        // plain one must not have been.
        if (QByteArray(QTest::currentDataTag()) == "https to http fails")
            QVERIFY(m_http->paths().isEmpty());
        if (ok) {
            QVERIFY(file->fileName.startsWith(folder() + "/"));
            QVERIFY(sameBytes(file->fileName, m_dir.filePath("expected")));
            QCOMPARE(file->fileSize(), qint64(body.size()));
            QCOMPARE(folderEntries().size(), before.size() + 1);
            // Removed so that the next row starts from the same folder listing.
            QVERIFY(QFile::remove(file->fileName));
        } else {
            // Every failure leaves no file.
            QCOMPARE(folderEntries(), before);
        }
        // In this row wrong is the digest the caller asked for and right is the one the received
        // bytes give, so they appear in that order.
        if (digest == "wrong") {
            // Both digests as md5sum prints them.
            QVERIFY(log.contains("Should be  \"" + wrong.toHex() + "\""));
            QVERIFY(log.contains("but got \"" + right.toHex() + "\""));
        }
    }

    // "_0" taken gives "_1" although "_5" exists; a link planted at a name,
    // dangling or not, is never written through.
    void namesSkipTakenNamesAndLinks()
    {
        // The folder may not exist yet when this test runs alone.
        QVERIFY(QDir().mkpath(folder()));
        const QString original = m_dir.filePath("original");
        QFile target(original);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("original");
        target.close();
        // The number goes in front of the first dot of the name: Setup-2.3.1.dmg becomes Setup-2,
        // then _0, then .3.1.dmg.
        QFile taken(folder() + "/Setup-2_0.3.1.dmg");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QFile later(folder() + "/Setup-2_5.3.1.dmg");
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.close();
        std::unique_ptr<UpdateFile> first = fetchPayload("/a/Setup-2.3.1.dmg");
        QVERIFY(first);
        QCOMPARE(first->fileName, folder() + "/Setup-2_1.3.1.dmg");

        // _0 and _1 are taken by files, _2 becomes a dangling link and _3 a link to a real file,
        // so the next free name is _4. An existence test that follows links would report _2 as
        // free and create "absent" through it.
        QVERIFY(QFile::link(m_dir.filePath("absent"), folder() + "/Setup-2_2.3.1.dmg"));
        QVERIFY(QFile::link(original, folder() + "/Setup-2_3.3.1.dmg"));
        std::unique_ptr<UpdateFile> second = fetchPayload("/b/Setup-2.3.1.dmg");
        QVERIFY(second);
        QCOMPARE(second->fileName, folder() + "/Setup-2_4.3.1.dmg");
        QVERIFY(!QFileInfo::exists(m_dir.filePath("absent")));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("original"));
        QVERIFY(sameBytes(second->fileName, m_payloadPath));

        // The listing includes the dangling link, and QFile::remove() deletes a link itself, not
        // the file it points to.
        for (const QString& name : folderEntries())
            QVERIFY(QFile::remove(folder() + "/" + name));
    }

    // A last path component without a dot keeps the dot.
    void nameWithoutSuffix()
    {
        std::unique_ptr<UpdateFile> file = fetchPayload("/updates/feed");
        QVERIFY(file);
        // The number is followed by the dot and an empty rest, and only the last component of the
        // path, feed, is used.
        QCOMPARE(file->fileName, folder() + "/feed_0.");
        QVERIFY(QFile::remove(file->fileName));
    }

    // The folder is made private to this user; a folder that is a link to
    // somewhere else is not used, and nothing is fetched for it.
    void folderIsPrivate()
    {
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(QDir().mkpath(folder()));
        // Opens the folder to group and others for reading first, so the download has to tighten a
        // folder that already exists.
        QVERIFY(QFile::setPermissions(folder(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        std::unique_ptr<UpdateFile> file = fetchPayload("/files/private.bin");
        QVERIFY(file);
        const QFile::Permissions all = QFileInfo(folder()).permissions();
        // Qt also reports the current user's own rights as the User bits. They are masked out,
        // leaving owner, group and others to compare.
        QCOMPARE(all & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(QFile::remove(file->fileName));

        QVERIFY(QDir(folder()).removeRecursively());
        const QString elsewhere = m_dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, folder()));
        m_http->putFile("/files/private.bin", m_payload);
        // The file is served and its digest is right, so the link in place of the folder is what
        // makes this download fail.
        std::unique_ptr<UpdateFile> refused(Updater::instance()->downloadFile(
            m_http->url("/files/private.bin"), md5sumOfFile(m_payloadPath), nullptr));
        const Outcome outcome = waitForEnd(refused.get());
        QCOMPARE(outcome.failures, 1);
        QVERIFY(!refused->valid());
        QVERIFY(QDir(elsewhere).isEmpty());
        // Removes the link itself, so that later downloads can have a real folder under this name.
        QVERIFY(QFile::remove(folder()));
    }

    void existingFiles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("valid");
        QTest::newRow("match") << "" << true;
        QTest::newRow("no file") << "remove" << false;
        QTest::newRow("one byte changed") << "byte" << false;
        QTest::newRow("empty digest") << "empty" << false;
        QTest::newRow("15-byte digest") << "short" << false;
    }

    // createWithExisting: null for a missing or mismatching file, or without
    // a full digest; the file stays in every case.
    void existingFiles()
    {
        QFETCH(QString, change);
        QFETCH(bool, valid);
        const QString path = m_dir.filePath("kept.img");
        QFile::remove(path);
        QVERIFY(QFile::copy(m_payloadPath, path));
        // Taken before the change, so the "remove" and "byte" rows carry the digest of the
        // unchanged file.
        QByteArray md5 = md5sumOfFile(path);
        if (change == "remove")
            QVERIFY(QFile::remove(path));
        if (change == "byte") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(150000));
            // Flipping one bit makes sure the byte differs while the size stays the same, so only
            // the content can give the change away.
            const char byte = m_payload.at(150000) ^ 1;
            QCOMPARE(file.write(&byte, 1), qint64(1));
        }
        if (change == "empty")
            md5.clear();
        if (change == "short")
            md5.chop(1);

        QObject owner;
        UpdateFile* file = UpdateFile::createWithExisting(path, md5, &owner);
        QCOMPARE(file != nullptr, valid);
        // A rejected file must not leave a half-made object behind with the owner.
        QCOMPARE(owner.children().size(), valid ? 1 : 0);
        if (file) {
            QVERIFY(file->valid());
            QCOMPARE(file->fileName, path);
            QCOMPARE(file->fileSize(), qint64(m_payload.size()));
            // Deleting the child takes it off the owner's list, so it is not deleted twice; the
            // check below then shows that the file on disk outlives it.
            delete file;
        }
        QCOMPARE(QFileInfo::exists(path), change != "remove");
    }

    // abort() after the end deletes the file; destroying a valid download
    // keeps it unless removeOnDestroy.
    void endsOfAFinishedDownload()
    {
        std::unique_ptr<UpdateFile> aborted = fetchPayload("/files/aborted.bin");
        QVERIFY(aborted);
        QVERIFY(QFileInfo::exists(aborted->fileName));
        aborted->abort();
        QVERIFY(!QFileInfo::exists(aborted->fileName));
        QVERIFY(!aborted->valid());

        std::unique_ptr<UpdateFile> kept = fetchPayload("/files/kept.bin");
        QVERIFY(kept);
        // The name is copied because the object is gone by the time the file is looked for.
        const QString keptName = kept->fileName;
        kept.reset();
        QVERIFY(QFileInfo::exists(keptName));
        QVERIFY(QFile::remove(keptName));

        std::unique_ptr<UpdateFile> removed = fetchPayload("/files/removed.bin");
        QVERIFY(removed);
        const QString removedName = removed->fileName;
        removed->setRemoveOnDestroy(true);
        removed.reset();
        QVERIFY(!QFileInfo::exists(removedName));
    }

    void destroyedWhileRunning_data()
    {
        QTest::addColumn<bool>("removeOnDestroy");
        QTest::newRow("partial file stays") << false;
        QTest::newRow("removeOnDestroy") << true;
    }

    // The owner cancels by destroying the download: the connection closes
    // (the host sees it) and the partial file stays unless removeOnDestroy.
    void destroyedWhileRunning()
    {
        QFETCH(bool, removeOnDestroy);
        const QString path = "/hold/1000000/50000/installer.pkg";
        auto* file = Updater::instance()->downloadFile(
            m_http->url(path), md5sumOfFile(m_payloadPath), nullptr);
        QSignalSpy progress(file, &UpdateFile::progress);
        // Waits until 50000 bytes have been written, so that a partial file surely exists and the
        // transfer is still open when the object is deleted.
        QTRY_COMPARE_WITH_TIMEOUT(file->fileSize(), qint64(50000), 60000);
        QVERIFY(progress.count() > 0);
        QVERIFY(file->reply());
        const QString name = file->fileName;
        file->setRemoveOnDestroy(removeOnDestroy);
        delete file;
        // The host learns of the closed connection a little later, hence the wait. The list must
        // hold this path alone, which relies on the reset in init() between the two rows.
        QTRY_COMPARE_WITH_TIMEOUT(m_http->closed(), QStringList { path }, 60000);
        QCOMPARE(QFileInfo::exists(name), !removeOnDestroy);
        // Clears away the partial file of the first row; in the second there is nothing left to
        // remove and the result is ignored.
        QFile::remove(name);
    }
};

ORVANE_TEST_MAIN(TestUpdateFile)
#include "tst_updatefile.moc"
