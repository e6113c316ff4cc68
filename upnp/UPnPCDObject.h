#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class UPnPCDContainer;
class UPnPContentDirectory;
class UPnPInvocation;

// One object of a media server's ContentDirectory tree, as read from
// DIDL-Lite: a container or an item.
class UPnPCDObject : public QObject
{
    Q_OBJECT
public:
    enum ObjectClass
    {
        Unknown = 0,
        Container = 1,
        AudioItem = 2,
        VideoItem = 3,
        MusicAlbum = 4,
        MusicTrack = 5,
        MusicArtist = 6,
        MusicGenre = 7,
        Photo = 8,
        AudioBroadcast = 9,
        PlaylistContainer = 10,
    };
    Q_ENUM(ObjectClass)

    UPnPCDObject(UPnPCDContainer* parent, const QString& id);
    ~UPnPCDObject() override;

    virtual bool isItem() const = 0;
    virtual bool isContainer() const = 0;
    virtual UPnPContentDirectory* directory() const;
    virtual void initFromDIDL(const QDomElement& e);

    QString id() const { return m_id; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QByteArray desc() const { return m_desc; }
    ObjectClass objectClass() const { return m_objectClass; }
    bool hasMetadata() const { return m_hasMetadata; }
    QVariant metadata(const QString& key) const { return m_metadata.value(key); }
    QVariantMap allMetadata() const { return m_metadata; }
    UPnPCDContainer* container() const;

    void browseMetadata();

    static ObjectClass objectClassFromString(const QString& text);
    static UPnPCDObject* createObjectForElement(
        UPnPCDContainer* parent, UPnPContentDirectory* directory, const QDomElement& e);
    void extractMetadata(const QDomElement& e, const QString& name);

    // The DIDL-Lite document of a Result text, namespaces processed; an
    // empty document when the text does not parse.
    static QDomDocument parseDIDL(const QString& text);
    // The first child element of e with that local name.
    static QDomElement firstChildNamed(const QDomElement& e, const QString& name);

signals:
    void metadataChanged();

protected:
    // For the root container, whose parent is the directory itself.
    UPnPCDObject(QObject* parent, const QString& id);

    QVariantMap m_metadata;

private slots:
    void onMetadataDone();
    void onMetadataFailed();

private:
    QString m_id;
    QString m_title;
    QByteArray m_desc;
    ObjectClass m_objectClass = Unknown;
    bool m_hasMetadata = false;
    QPointer<UPnPInvocation> m_pendingMetadata;
};

typedef QList<UPnPCDObject*> UPnPCDObjectList;
Q_DECLARE_METATYPE(UPnPCDObjectList)
