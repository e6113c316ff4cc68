/*
 * Picks the first cover out of an audio file with TagLib and returns its bytes undecoded. The path
 * overload opens the file and passes it to the overload for an open file, which tells the format
 * by trying one dynamic_cast after another. Formats with ID3v2 tags share extractID3Artwork, while
 * MP4 and FLAC are read in place. Whatever is missing on the way, the answer is an empty array.
 */
#include "EmbeddedArtwork.h"

#include "Mp4MoovAtom.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

// Makes a deep copy, so the result stays valid after the tag and file that own the vector are
// gone.
QByteArray convertBytes(TagLib::ByteVector const& bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray extractID3Artwork(QString path, TagLib::ID3v2::Tag* tag)
{
    Q_UNUSED(path);
    if (!tag)
        return QByteArray();
    const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
    if (frames.isEmpty())
        return QByteArray();
    // The frame factory turns every well-formed "APIC" frame into a picture
    // frame; one it could not parse stays an unknown frame and has no data.
    auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
    return picture ? convertBytes(picture->picture()) : QByteArray();
}

QByteArray extractEmbeddedArtwork(QString path)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.tag())
        return QByteArray();
    return extractEmbeddedArtwork(ref.file());
}

QByteArray extractEmbeddedArtwork(TagLib::File* file)
{
    if (!file || !file->tag())
        return QByteArray();
    const QString path;
    // Passing false keeps TagLib from creating a tag: a file without ID3v2 gives null, which
    // extractID3Artwork answers with an empty array.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return extractID3Artwork(path, mpeg->ID3v2Tag(false));
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return extractID3Artwork(path, aiff->tag());
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return extractID3Artwork(path, wav->ID3v2Tag());
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        TagLib::MP4::Tag* tag = mp4->tag();
        if (!tag || !tag->contains("covr"))
            return QByteArray();
        // A file cut inside its covers still reads, with the cover cut short:
        // only covers whose atom ends inside the file are whole.
        const std::unique_ptr<TagLib::MP4::Atom> moov = readMoovAtom(mp4);
        TagLib::MP4::Atom* ilst = moov ? moov->find("udta", "meta", "ilst") : nullptr;
        TagLib::MP4::Atom* covr = ilst ? ilst->find("covr") : nullptr;
        // An atom's length includes its 8-byte header, so a smaller one is malformed. With offset
        // 1000 and length 500 the file must hold at least 1500 bytes; one cut to 1400 gives no
        // cover.
        if (!covr || covr->length < 8 || covr->offset + covr->length > mp4->length())
            return QByteArray();
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        return covers.isEmpty() ? QByteArray() : convertBytes(covers.front().data());
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const TagLib::List<TagLib::FLAC::Picture*> pictures = flac->pictureList();
        return pictures.isEmpty() ? QByteArray() : convertBytes(pictures.front()->data());
    }
    return QByteArray();
}
