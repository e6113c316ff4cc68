#include "TestMain.h"

#include "PEUpdateTestSupport.h"
#include "UpdateHostStandIn.h"
#include "client/updates/PEUpdate.h"
#include "client/updates/UpdateFile.h"
#include "util/Platform.h"
#include "util/Settings.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// One firmware update of a hardware revision on its own: the feed item it
// takes, the downloads of its two files from the update host stand-in, and
// the saved record it writes and is restored from.
class TestPEUpdate : public QObject
{
    Q_OBJECT
private:
    // Holds the settings file and the files that have to lie outside the update folder.
    QTemporaryDir m_dir;
    // Null until initTestCase gets that far, so deleting it is harmless if setup stopped at an
    // earlier check.
    UpdateHostStandIn* m_http = nullptr;
    // The two bodies differ in content and in length, so a kernel taken for a rootfs fails its
    // digest.
    QByteArray m_kernel;
    QByteArray m_rootfs;

    // QDir::System also lists links whose target is missing, so such a leftover counts as an
    // entry. A folder that does not exist gives an empty list, the same as an empty folder.
    static QStringList folderEntries()
    {
        return QDir(PEUpdateTest::updateFolder())
            .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    }
    static QString md5Hex(const QByteArray& body)
    {
        return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    }
    static QString enclosure(const QString& id, const QString& attributes)
    {
        // One arg call fills both places in a single pass, so a percent sign followed by a digit
        // inside the attributes is not substituted again.
        return QStringLiteral("<enclosure id=\"%1\" %2/>\n").arg(id, attributes);
    }
    // The one item of a feed whose <item> starts on line 3.
    static QDomElement itemOf(QDomDocument& doc, const QString& enclosures)
    {
        const QString text
            = "<rss>\n<channel>\n<item>\n" + enclosures + "</item>\n</channel>\n</rss>\n";
        // Enclosure text that is not well-formed XML ends as a null element, which the caller
        // passes on as the item.
        if (!doc.setContent(text))
            return QDomElement();
        return doc.documentElement().firstChildElement("channel").firstChildElement("item");
    }
    static bool initWith(PEUpdate& update, const QUrl& feed, const QString& enclosures)
    {
        // The document lives in this function because the element returned by itemOf belongs to it
        // and must stay usable during the call.
        QDomDocument doc;
        return update.initWithAppcastItem(feed, itemOf(doc, enclosures));
    }
    // A record as Python's struct packs it: the complete byte, then
    // big-endian lengths before UTF-16 strings and raw digests.
    static QByteArray pythonRecord(const QStringList& fields)
    {
        // With -c, sys.argv[0] is "-c" itself, so the slice from 1 holds just the fields. There
        // must be exactly six, in the order of the unpacking, or Python raises an error before it
        // writes. The result is printed as hex so that no text conversion can change the bytes.
        const QString script = QStringLiteral(
            "import struct,sys\n"
            "s=lambda t:struct.pack('>I',len(t.encode('utf-16-be')))+t.encode('utf-16-be')\n"
            "a=lambda h:struct.pack('>I',len(bytes.fromhex(h)))+bytes.fromhex(h)\n"
            "rev,ver,km,rm,kp,rp=sys.argv[1:]\n"
            "sys.stdout.write((struct.pack('>?',True)+s(rev)+s(ver)+a(km)+a(rm)+s(kp)+s(rp)).hex())"
            "\n");
        const OrvaneTest::ProcessResult r
            = OrvaneTest::run("python3", QStringList {"-c", script} + fields);
        // fromHex skips characters that are not hex digits, which drops the newline at the end.
        return QByteArray::fromHex(r.out);
    }
    // Kernel and rootfs files in the update folder and their record.
    QByteArray savedRecord(QString* kernelPath, QString* rootfsPath, const QString& where = {})
    {
        // An empty folder name selects the update folder; any other name puts both files there,
        // with digests that are still right.
        const QString dir = where.isEmpty() ? PEUpdateTest::updateFolder() : where;
        // init removes the update folder before each test, so it has to be made again here.
        QDir().mkpath(dir);
        *kernelPath = PEUpdateTest::writeFile(dir + "/kernel_0.bin", m_kernel);
        *rootfsPath = PEUpdateTest::writeFile(dir + "/rootfs_0.img", m_rootfs);
        return pythonRecord(
            {"R", "2.0", md5Hex(m_kernel), md5Hex(m_rootfs), *kernelPath, *rootfsPath});
    }
    // The caller owns what createFromDataStream returns, and a null pointer means that the record
    // was refused.
    static std::unique_ptr<PEUpdate> restore(const QByteArray& record)
    {
        QDataStream stream(record);
        return std::unique_ptr<PEUpdate>(PEUpdate::createFromDataStream(stream));
    }
    static QByteArray recordOf(PEUpdate& update)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        update.writeToDataStream(stream);
        return bytes;
    }
    QString feedItemFor(const QString& version, const QString& kernelUrl, const QString& rootfsUrl)
    {
        // Both enclosures carry the same version, and the digests are those of the shared bodies
        // whatever the URLs point to. A test can therefore cause a digest mismatch just by
        // choosing another URL.
        return enclosure("kernel",
                         QString("version=\"%1\" url=\"%2\" md5=\"%3\"")
                             .arg(version, kernelUrl, md5Hex(m_kernel)))
            + enclosure("rootfs",
                        QString("version=\"%1\" url=\"%2\" md5=\"%3\"")
                            .arg(version, rootfsUrl, md5Hex(m_rootfs)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // pythonRecord cannot build a record without it.
        QVERIFY(OrvaneTest::havePrograms({"python3"}));
        Settings::initWithIni(m_dir.filePath("settings.ini"));
        for (QByteArray* body : {&m_kernel, &m_rootfs}) {
            // The kernel gets 204807 bytes and the rootfs 204800, so a total of 409607 can only
            // come from counting both.
            body->resize(200 * 1024 + (body == &m_kernel ? 7 : 0));
            // The remainder by 251 keeps each byte in the range 0 to 250, so the value 0xff occurs
            // in neither body; recordWithChangedFile relies on this.
            for (int i = 0; i < body->size(); ++i)
                (*body)[i] = char((i * 131 + (body == &m_kernel ? 17 : 91)) % 251);
        }
        m_http = new UpdateHostStandIn;
        QVERIFY(m_http->isRunning());
    }

    void cleanupTestCase()
    {
        delete m_http;
        // No event loop runs after this point, so objects waiting for deleteLater are deleted by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void init()
    {
        m_http->reset();
        QDir(PEUpdateTest::updateFolder()).removeRecursively();
    }

    void item_data()
    {
        QTest::addColumn<QString>("enclosures");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("kernelUrl");
        QTest::addColumn<QString>("rootfsUrl");
        QTest::addColumn<int>("totalSize");
        QTest::addColumn<QString>("warning");

        // Upper and lower case are mixed on purpose: item() compares with the digest of the all
        // lower-case form.
        const QString k = "0123456789abcdef0123456789ABCDEF";
        const QString r = "fedcba9876543210fedcba9876543210";
        const QString kernel = enclosure(
            "kernel",
            "version=\"1.9\" url=\"http://cdn.invalid/k.bin\" size=\"2000\" md5=\"" + k + "\"");
        // A relative URL, to be resolved against the address of the feed; the kernel's absolute
        // one must stay as it is.
        const QString rootfs = enclosure(
            "rootfs", "version=\"2.0\" url=\"rootfs.img\" size=\"1000\" md5=\"" + r + "\"");
        const QString here = "http://updates.invalid/fw/R/";
        // item() uses this text as a regular expression, so its dots match any character.
        const QString missing
            = "malformed update at line: 3 of appcast \"http://updates.invalid/fw/R/"
              "appcast.xml\" missing rootfs/kernel enclosure";
        const QString badDigest
            = "malformed update at line: 3 of appcast .* is not 32 hexadecimal digits";

        // The version comes from the rootfs, 2.0 and not 1.9, and the total is 2000 + 1000 = 3000.
        // The next row swaps the enclosures and expects the same, so their order must not matter.
        QTest::newRow("rootfs first")
            << rootfs + kernel << true << "2.0"
            << "http://cdn.invalid/k.bin" << here + "rootfs.img" << 3000 << "";
        QTest::newRow("kernel first, its other version unused")
            << kernel + rootfs << true << "2.0"
            << "http://cdn.invalid/k.bin" << here + "rootfs.img" << 3000 << "";
        // Missing sizes count as 0 and a kernel without a version is accepted. From
        // /fw/R/appcast.xml, "k" resolves to /fw/R/k and "../r" to /fw/r.
        QTest::newRow("no sizes") << enclosure("kernel", "url=\"k\" md5=\"" + k + "\"")
                + enclosure("rootfs", "version=\"3\" url=\"../r\" md5=\"" + r + "\"")
                                  << true << "3" << here + "k"
                                  << "http://updates.invalid/fw/r" << 0 << "";
        QTest::newRow("no kernel") << rootfs << false << ""
                                   << ""
                                   << "" << 0 << missing;
        QTest::newRow("no rootfs") << kernel << false << ""
                                   << ""
                                   << "" << 0 << missing;
        QTest::newRow("kernel md5 of 31 digits")
            << rootfs + enclosure("kernel", "url=\"k\" md5=\"" + k.left(31) + "\"") << false << ""
            << ""
            << "" << 0 << badDigest;
        // All 33 characters are hex digits, so only the length is wrong.
        QTest::newRow("rootfs md5 of 33 digits")
            << kernel + enclosure("rootfs", "url=\"r\" md5=\"" + r + "0\"") << false << ""
            << ""
            << "" << 0 << badDigest;
        // Here the length of 32 is right and only the last character is wrong, so a length check
        // alone would let it pass.
        QTest::newRow("kernel md5 not hex")
            << rootfs + enclosure("kernel", "url=\"k\" md5=\"" + k.left(31) + "g\"") << false << ""
            << ""
            << "" << 0 << badDigest;
        // U+0663 is a digit to QChar::isDigit but not a hexadecimal digit, so a test for digits in
        // general would accept it.
        QTest::newRow("kernel md5 with another script's digit")
            << rootfs + enclosure("kernel", "url=\"k\" md5=\"" + k.left(31) + QChar(0x0663) + "\"")
            << false << ""
            << ""
            << "" << 0 << badDigest;
        // An absent digest is reported as a bad digest and not as a missing enclosure, since the
        // enclosure itself is there.
        QTest::newRow("rootfs md5 absent")
            << kernel + enclosure("rootfs", "url=\"r\"") << false << ""
            << ""
            << "" << 0 << badDigest;
    }

    void item()
    {
        QFETCH(QString, enclosures);
        QFETCH(bool, ok);
        QFETCH(QString, warning);
        // This has to come before the call that warns. QtTest also fails the test if an announced
        // message never arrives, so the warning is required and not merely tolerated.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        PEUpdate update("R");
        QCOMPARE(initWith(update, QUrl("http://updates.invalid/fw/R/appcast.xml"), enclosures), ok);
        // complete says that the item was understood; it says nothing about the files, which have
        // not been fetched here.
        QCOMPARE(update.complete, ok);
        // A refused item must leave the update blank, with no half-filled fields from the
        // enclosure that was fine.
        if (!ok) {
            QVERIFY(update.version.isEmpty());
            QVERIFY(update.kernelMD5.isEmpty());
            return;
        }
        QTEST(update.version, "version");
        QTEST(update.kernelUrl.toString(), "kernelUrl");
        QTEST(update.rootfsUrl.toString(), "rootfsUrl");
        QTEST(update.totalSize, "totalSize");
        QCOMPARE(update.kernelMD5, QByteArray::fromHex("0123456789abcdef0123456789abcdef"));
        QCOMPARE(update.rootfsMD5, QByteArray::fromHex("fedcba9876543210fedcba9876543210"));
        // Although complete is true, the record is still the single byte 0, because there are no
        // downloaded files to name.
        QCOMPARE(recordOf(update), QByteArray(1, '\0'));
        // Nothing is fetched for an update without its files.
        QVERIFY(update.localPathForFile("kernel").isNull());
    }

    void recordRoundTrip()
    {
        QString kernelPath, rootfsPath;
        const QByteArray record = savedRecord(&kernelPath, &rootfsPath);
        // Two one-byte lengths would not do: the fixed parts of a full record already take 1 + 6 +
        // 10 + 20 + 20 + 4 + 4 = 65 bytes before any path. A smaller result means that the Python
        // run gave no proper record.
        QVERIFY(record.size() > 60);
        std::unique_ptr<PEUpdate> update = restore(record);
        QVERIFY(update);
        QCOMPARE(update->hardwareRevision, QString("R"));
        QCOMPARE(update->version, QString("2.0"));
        QVERIFY(update->complete);
        QVERIFY(update->downloadsDone());
        QVERIFY(!update->isDownloading());
        QCOMPARE(update->localPathForFile("kernel"), kernelPath);
        QCOMPARE(update->localPathForFile("rootfs"), rootfsPath);
        QCOMPARE(update->downloadedBytes(), m_kernel.size() + m_rootfs.size());
        // Reading and writing back must give Python's bytes exactly, so both directions follow the
        // same format.
        QCOMPARE(recordOf(*update), record);
        // Whatever the caller's stream version, the record is the same.
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_15);
        update->writeToDataStream(stream);
        QCOMPARE(bytes, record);
        // The writer may use a version of its own for the record, but the stream has to come back
        // with the one its caller set.
        QCOMPARE(stream.version(), int(QDataStream::Qt_5_15));

        // An update with no description, or not yet downloaded, is the byte 0.
        PEUpdate empty("R");
        QCOMPARE(recordOf(empty), QByteArray(1, '\0'));
        QVERIFY(!restore(QByteArray(1, '\0')));
        QVERIFY(!restore(QByteArray()));
        // Destroying the update must leave its files on disk, since a saved record still refers to
        // them.
        update.reset();
        QVERIFY(QFile::exists(kernelPath) && QFile::exists(rootfsPath));
    }

    void recordWithChangedFile_data()
    {
        QTest::addColumn<bool>("kernel");
        QTest::newRow("kernel") << true;
        QTest::newRow("rootfs") << false;
    }
    void recordWithChangedFile()
    {
        QFETCH(bool, kernel);
        QString kernelPath, rootfsPath;
        const QByteArray record = savedRecord(&kernelPath, &rootfsPath);
        QFile file(kernel ? kernelPath : rootfsPath);
        // ReadWrite keeps the existing content, whereas WriteOnly alone would empty the file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(1000);
        // One byte at offset 1000 changes and the size stays the same, so only the digest can
        // reveal it. The bodies hold no 0xff, so the write is sure to make a difference.
        file.write("\xff");
        file.close();
        QTest::ignoreMessage(QtWarningMsg, "failed to init PEUpdate from archived");
        QVERIFY(!restore(record));
        // Both files go, even though just one of them was changed.
        QVERIFY(!QFile::exists(kernelPath));
        QVERIFY(!QFile::exists(rootfsPath));
    }

    void recordOutsideTheFolder()
    {
        QString kernelPath, rootfsPath;
        const QByteArray outside
            = savedRecord(&kernelPath, &rootfsPath, m_dir.filePath("elsewhere"));
        // The digests are right, so the location alone is the reason for refusal. Unlike files
        // with a wrong digest inside the folder, these must not be deleted.
        QVERIFY(!restore(outside));
        QVERIFY(QFile::exists(kernelPath) && QFile::exists(rootfsPath));

        // One file inside, one reached by climbing out: both stay.
        QString insideKernel, insideRootfs;
        savedRecord(&insideKernel, &insideRootfs);
        // Only the kernel stays inside; the record below gets its rootfs from the climbing path.
        QFile::remove(insideRootfs);
        // The path begins with the folder's own name, so comparing the start of the text would
        // wrongly place it inside.
        const QString climbing
            = PEUpdateTest::updateFolder() + "/../" + QFileInfo(rootfsPath).fileName();
        // copy does not overwrite, so the check fails if a file of that name is already there.
        QVERIFY(QFile::copy(rootfsPath, PEUpdateTest::updateFolder() + "/../rootfs_0.img"));
        QVERIFY(!restore(pythonRecord(
            {"R", "2.0", md5Hex(m_kernel), md5Hex(m_rootfs), insideKernel, climbing})));
        QVERIFY(QFile::exists(insideKernel) && QFile::exists(climbing));

        // A link in the folder to a file elsewhere is not ours either.
        QFile::remove(insideRootfs);
        // The link's own path lies in the folder and its content has the right digest; only
        // resolving the link shows where the file really is.
        QVERIFY(QFile::link(rootfsPath, insideRootfs));
        QVERIFY(!restore(pythonRecord(
            {"R", "2.0", md5Hex(m_kernel), md5Hex(m_rootfs), insideKernel, insideRootfs})));
        QVERIFY(QFile::exists(insideKernel) && QFile::exists(rootfsPath));
        // init clears the update folder but not its parent, so this copy has to be removed here.
        QFile::remove(PEUpdateTest::updateFolder() + "/../rootfs_0.img");
    }

    void recordCutOrDamaged()
    {
        QString kernelPath, rootfsPath;
        const QByteArray record = savedRecord(&kernelPath, &rootfsPath);
        // Each proper prefix is tried, including those that end exactly between two fields. The
        // empty record is covered by recordRoundTrip.
        for (int n = 1; n < record.size(); ++n)
            QVERIFY2(!restore(record.left(n)), qPrintable(QString::number(n)));
        // Lengths far past the end, for a string and for a digest.
        QByteArray hugeString = record.left(1);
        // The first four-byte length, at offsets 1 to 4, is replaced and the rest is kept. The new
        // length is even, as a UTF-16 string needs, so it is not refused merely for being odd.
        hugeString += QByteArray::fromHex("7ffffffe") + record.mid(5);
        QVERIFY(!restore(hugeString));
        QByteArray hugeDigest = record;
        // The first digest's length follows the complete byte, "R" with its length (4 + 2) and
        // "2.0" with its length (4 + 6), which puts it at offset 17.
        const int digestAt = 1 + 4 + 2 + 4 + 6;
        // QDataStream reads ffffffff as a null array, so a value below that is used to have it
        // taken as a real length.
        hugeDigest.replace(digestAt, 4, QByteArray::fromHex("fffffff0"));
        QVERIFY(!restore(hugeDigest));
        // A record that cannot be read must not cost the files. They also had to survive each pass
        // above, or later passes could have failed for want of files.
        QVERIFY(QFile::exists(kernelPath) && QFile::exists(rootfsPath));
    }

    void sameItemForRestoredUpdate()
    {
        QString kernelPath, rootfsPath;
        std::unique_ptr<PEUpdate> update = restore(savedRecord(&kernelPath, &rootfsPath));
        QVERIFY(update);
        // Taken before the feed item arrives, to show that neither the item nor the download call
        // adds or removes a file.
        const QStringList before = folderEntries();
        QTest::ignoreMessage(QtDebugMsg,
                             "initWithAppcastItem: same as existing update, won't replace");
        QVERIFY(initWith(*update, m_http->url("/fw/R/appcast.xml"),
                         feedItemFor("2.0", "kernel.bin", "rootfs.img")));
        QVERIFY(update->downloadsDone());
        QCOMPARE(update->localPathForFile("rootfs"), rootfsPath);
        // The record stores no URLs, so this one can only have come from the feed item, even
        // though the existing files were kept.
        QCOMPARE(update->rootfsUrl, m_http->url("/fw/R/rootfs.img"));
        QTest::ignoreMessage(QtWarningMsg, "download already started for \"R\"");
        update->download();
        QCOMPARE(folderEntries(), before);

        // A new version drops the old files.
        QVERIFY(initWith(*update, m_http->url("/fw/R/appcast.xml"),
                         feedItemFor("2.1", "kernel.bin", "rootfs.img")));
        // The digests are the same as before and only the version differs, which is enough to give
        // up the files.
        QCOMPARE(update->version, QString("2.1"));
        QVERIFY(update->complete);
        QVERIFY(!update->kernelFile && !update->rootfsFile);
        QVERIFY(!QFile::exists(kernelPath));
        QVERIFY(!QFile::exists(rootfsPath));
    }

    void downloads()
    {
        m_http->putFile("/fw/R/kernel.bin", m_kernel);
        m_http->putFile("/fw/R/rootfs.img", m_rootfs);
        PEUpdate update("R");
        QVERIFY(initWith(update, m_http->url("/fw/R/appcast.xml"),
                         feedItemFor("2.0", "kernel.bin", "rootfs.img")));
        // The spies are attached before the download starts, so no early signal is missed.
        QSignalSpy downloaded(&update, &PEUpdate::downloaded);
        QSignalSpy failure(&update, &PEUpdate::failure);
        QSignalSpy progress(&update, &PEUpdate::downloadProgress);
        update.download();
        QVERIFY(update.isDownloading());
        QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, 60000);
        QVERIFY(update.downloadsDone());
        QVERIFY(progress.count() > 0);
        QCOMPARE(failure.count(), 0);
        QCOMPARE(update.downloadedBytes(), m_kernel.size() + m_rootfs.size());
        QFile kernel(update.localPathForFile("kernel"));
        QVERIFY(kernel.open(QIODevice::ReadOnly));
        QCOMPARE(kernel.readAll(), m_kernel);
        // Exactly two entries also means that no temporary file was left beside them.
        QCOMPARE(folderEntries().size(), 2);

        // The record names the files, which outlive the update.
        const QByteArray record = recordOf(update);
        QCOMPARE(record,
                 pythonRecord({"R", "2.0", md5Hex(m_kernel), md5Hex(m_rootfs),
                               update.kernelFile->fileName, update.rootfsFile->fileName}));
        // Gives events still queued a chance to run, so a second downloaded signal would show in
        // the next check.
        QCoreApplication::processEvents();
        QCOMPARE(downloaded.count(), 1);
    }

    void downloadFailure_data()
    {
        QTest::addColumn<QString>("kernelUrl");
        QTest::addColumn<QString>("rootfsUrl");
        QTest::newRow("kernel 404") << "missing.bin"
                                    << "rootfs.img";
        QTest::newRow("rootfs 404") << "kernel.bin"
                                    << "missing.img";
        // The rootfs URL delivers the kernel's bytes while the feed still gives the rootfs digest,
        // so the transfer succeeds and only the digest check can fail.
        QTest::newRow("rootfs other bytes") << "kernel.bin"
                                            << "kernel.bin";
    }
    void downloadFailure()
    {
        QFETCH(QString, kernelUrl);
        QFETCH(QString, rootfsUrl);
        m_http->putFile("/fw/R/kernel.bin", m_kernel);
        m_http->putFile("/fw/R/rootfs.img", m_rootfs);
        PEUpdate update("R");
        QVERIFY(initWith(update, m_http->url("/fw/R/appcast.xml"),
                         feedItemFor("2.0", kernelUrl, rootfsUrl)));
        QSignalSpy downloaded(&update, &PEUpdate::downloaded);
        QSignalSpy failure(&update, &PEUpdate::failure);
        update.download();
        QTRY_COMPARE_WITH_TIMEOUT(failure.count(), 1, 60000);
        // Retried instead of checked once, because the files may go a little later than the
        // signal.
        QTRY_VERIFY(folderEntries().isEmpty());
        QCOMPARE(downloaded.count(), 0);
        QVERIFY(!update.downloadsDone());
        QCOMPARE(recordOf(update), QByteArray(1, '\0'));
        QVERIFY(update.localPathForFile("rootfs").isNull());
        // The other file's end is not reported again.
        QTest::qWait(300);
        // The wait above for a count of 1 ends at the first signal, so a repeated one could only
        // be seen after this pause.
        QCOMPARE(failure.count(), 1);
    }

    void cancelDownload()
    {
        m_http->putFile("/fw/R/kernel.bin", m_kernel);
        PEUpdate update("R");
        // The rootfs path starts with a slash, so it replaces the feed's whole path instead of
        // being added to /fw/R/.
        QVERIFY(initWith(update, m_http->url("/fw/R/appcast.xml"),
                         feedItemFor("2.0", "kernel.bin", "/hold/300000/4096/rootfs.img")));
        QSignalSpy downloaded(&update, &PEUpdate::downloaded);
        update.download();
        // The cancel should find one file finished and the other under way, so both states are
        // awaited first. The pointers are followed only after download() has been called.
        QTRY_VERIFY_WITH_TIMEOUT(update.kernelFile->valid(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(update.rootfsFile->fileSize() > 0, 60000);
        QCOMPARE(folderEntries().size(), 2);
        QVERIFY(update.isDownloading());
        update.cancelDownload();
        QVERIFY(!update.kernelFile && !update.rootfsFile);
        QVERIFY(!update.isDownloading());
        // Checked without retrying: the folder has to be empty by the time cancelDownload returns.
        QVERIFY(folderEntries().isEmpty());
        QCOMPARE(downloaded.count(), 0);
    }
};

ORVANE_TEST_MAIN(TestPEUpdate)
#include "tst_peupdate.moc"
