/*
 * Reads one song file's text tags and embedded cover into a SongTags value through TagLib. read()
 * takes the text from TagLib's format-neutral property map, which holds strings only, so the
 * picture is fetched separately from the concrete file type. The picture lists of the different
 * containers go through one shared template that picks a candidate, and read() keeps it only if
 * its first bytes name a known image format. No state is kept between calls, and the result holds
 * Qt copies that outlive the TagLib objects.
 */
#include "library/songtags.h"

#include "library/mp3length.h"

#include <QFile>

#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

QString toQString(const TagLib::String &value)
{
    return QString::fromStdWString(value.toWString()).trimmed();
}

// Keeps the order of the tag and drops blank values and exact repeats. The comparison is
// case-sensitive, so "Abba", " Abba " and "ABBA" give "Abba" and "ABBA". A missing key gives an
// empty list.
QStringList valuesOf(const TagLib::PropertyMap &properties, const char *key)
{
    QStringList values;
    const auto found = properties.find(key);
    if (found == properties.end())
        return values;
    for (const TagLib::String &value : found->second) {
        const QString text = toQString(value);
        if (!text.isEmpty() && !values.contains(text))
            values.append(text);
    }
    return values;
}

QByteArray toBytes(const TagLib::ByteVector &data)
{
    // This constructor copies the bytes, which is needed because the TagLib vector is gone once
    // the caller returns.
    return QByteArray(data.data(), int(data.size()));
}

// The picture to show of several: the front cover, else the first.
template <typename Picture, typename IsFront, typename DataOf>
QByteArray chosen(const TagLib::List<Picture> &pictures, IsFront isFront, DataOf dataOf)
{
    QByteArray first;
    for (const Picture &picture : pictures) {
        const TagLib::ByteVector data = dataOf(picture);
        // The size is tested before any copy into Qt. An oversized front cover is passed over like
        // an empty one, so a 20 MB front cover beside a 40 KB back cover yields the back cover.
        if (data.isEmpty() || data.size() > unsigned(SongTags::maxPictureBytes))
            continue;
        if (isFront(picture))
            return toBytes(data);
        // Remembered only as a fallback: the loop goes on, since a front cover may still follow.
        if (first.isEmpty())
            first = toBytes(data);
    }
    return first;
}

QByteArray id3v2Picture(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return QByteArray();
    using TagLib::ID3v2::AttachedPictureFrame;
    return chosen(tag->frameListMap()["APIC"],
                  [](TagLib::ID3v2::Frame *frame) {
                      auto *picture = dynamic_cast<AttachedPictureFrame *>(frame);
                      return picture && picture->type() == AttachedPictureFrame::FrontCover;
                  },
                  [](TagLib::ID3v2::Frame *frame) {
                      auto *picture = dynamic_cast<AttachedPictureFrame *>(frame);
                      // A frame that is not of the picture class yields no bytes, and chosen()
                      // skips it before asking whether it is the front.
                      return picture ? picture->picture() : TagLib::ByteVector();
                  });
}

QByteArray flacPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    return chosen(pictures,
                  [](TagLib::FLAC::Picture *picture) { return picture->type() == TagLib::FLAC::Picture::FrontCover; },
                  [](TagLib::FLAC::Picture *picture) { return picture->data(); });
}

QByteArray xiphPicture(TagLib::Ogg::XiphComment *comment)
{
    return comment ? flacPicture(comment->pictureList()) : QByteArray();
}

// The dynamic type of the file decides where its picture is looked for. A type without a branch
// here gives no picture, while read() still fills the text fields.
QByteArray embeddedPicture(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return id3v2Picture(mpeg->ID3v2Tag());
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        const QByteArray own = flacPicture(flac->pictureList());
        // FLAC can hold pictures in its own blocks and in its Vorbis comment; the comment is
        // consulted only when the blocks give nothing usable.
        return own.isEmpty() ? xiphPicture(flac->xiphComment()) : own;
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file))
        return xiphPicture(vorbis->tag());
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file))
        return xiphPicture(opus->tag());
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (!mp4->tag() || !mp4->tag()->contains("covr"))
            return QByteArray();
        // MP4 names no kind of picture: the first is the cover.
        return chosen(mp4->tag()->item("covr").toCoverArtList(),
                      [](const TagLib::MP4::CoverArt &) { return true; },
                      [](const TagLib::MP4::CoverArt &art) { return art.data(); });
    }
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        if (!asf->tag())
            return QByteArray();
        return chosen(asf->tag()->attribute("WM/Picture"),
                      [](const TagLib::ASF::Attribute &attribute) {
                          return attribute.toPicture().type() == TagLib::ASF::Picture::FrontCover;
                      },
                      [](const TagLib::ASF::Attribute &attribute) { return attribute.toPicture().picture(); });
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        return wav->hasID3v2Tag() ? id3v2Picture(wav->ID3v2Tag()) : QByteArray();
    return QByteArray();
}

} // namespace

QString SongTags::pictureSuffixOf(const QByteArray &picture)
{
    if (picture.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (picture.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("png");
    if (picture.startsWith("GIF87a") || picture.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (picture.startsWith("BM"))
        return QStringLiteral("bmp");
    // RIFF is a general container that WAV uses too, so the form name at bytes 8 to 11, after the
    // four size bytes, must also match. On shorter data mid() returns less and the test fails.
    if (picture.startsWith("RIFF") && picture.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QString();
}

SongTags SongTags::read(const QString &path)
{
    SongTags tags;
    // TagLib looks for an MP3's first frame byte by byte through the whole
    // file (17 s for 256 MB of zeros): one that has none where it must
    // start is no MP3, and has no tags to read.
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) && !Mp3Length::isMpegAudio(path))
        return tags;
    // Held in a variable because FileRef is given a bare pointer into these bytes.
    const QByteArray name = QFile::encodeName(path);
    // No audio properties: they can cost a walk through the file, and the
    // length is worked out apart (Mp3Length) where the player's is a guess.
    TagLib::FileRef ref(name.constData(), false);
    // The null test must come first, as a null reference has no file to ask.
    if (ref.isNull() || !ref.file()->isValid())
        return tags;
    const TagLib::PropertyMap properties = ref.file()->properties();
    tags.artists = valuesOf(properties, "ARTIST");
    tags.albumArtists = valuesOf(properties, "ALBUMARTIST");
    // value(0) gives an empty string on an empty list, where at(0) would be out of range.
    tags.album = valuesOf(properties, "ALBUM").value(0);
    tags.title = valuesOf(properties, "TITLE").value(0);
    // "3" or "3/12".
    const QString track = valuesOf(properties, "TRACKNUMBER").value(0);
    // "3/12" is cut to "3" and gives 3; "A1" fails to convert and gives 0, and "-2" is raised to
    // 0, the value for no track.
    tags.trackNumber = qMax(0, track.section(QLatin1Char('/'), 0, 0).trimmed().toInt());
    const QByteArray picture = embeddedPicture(ref.file());
    const QString suffix = pictureSuffixOf(picture);
    // No picture also means no suffix, so the two fields are set together or both stay empty.
    if (!suffix.isEmpty()) {
        tags.picture = picture;
        tags.pictureSuffix = suffix;
    }
    return tags;
}
