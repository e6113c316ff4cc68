/*
 * Supplies neutral defaults for a music library: it may be deleted, is not importing, reports zero
 * progress and empty texts, and does nothing on sync, availability or rename requests.
 */
#include "BaseMusicLibrary.h"

#include "Settings.h"

namespace {
const Settings::Key LIBRARY_CALL_TIMEOUT_KEY {QStringLiteral("library-call-timeout"), QVariant(int(30000))};
}

BaseMusicLibrary::BaseMusicLibrary(QObject* parent)
    : QObject(parent)
{
}

BaseMusicLibrary::~BaseMusicLibrary() = default;

bool BaseMusicLibrary::canBeDeleted() const
{
    return true;
}

bool BaseMusicLibrary::isImporting() const
{
    return false;
}

int BaseMusicLibrary::importProgressMaximum() const
{
    return 0;
}

int BaseMusicLibrary::importProgressValue() const
{
    return 0;
}

QString BaseMusicLibrary::importLabel() const
{
    return QString();
}

void BaseMusicLibrary::triggerManualSync()
{
}

QString BaseMusicLibrary::type()
{
    return QString();
}

void BaseMusicLibrary::setAvailable(bool)
{
}

void BaseMusicLibrary::rename(QString)
{
}

int BaseMusicLibrary::libraryCallTimeout()
{
    // Looked up on each call and not kept here, so callers should ask again instead of storing the
    // result.
    return Settings::getValue<int>(Settings::SECTION_GENERAL + LIBRARY_CALL_TIMEOUT_KEY);
}
