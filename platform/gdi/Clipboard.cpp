// Clipboard formats on QClipboard, delayed rendering through a lazy QMimeData.
#include "platform/gdi/Clipboard.h"

#include "platform/gdi/PackedDib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariant>
#include <map>

namespace gdi {
namespace {

// Puts data on the Qt clipboard and reads it back, by format number on one side and MIME type on
// the other. SetDelayed installs a LazyMimeData that holds the renderer; a read through Qt or
// through GetData ends in Rendered, which runs the renderer on the first request and serves the
// cache after that. SetData and SetText take the same path but render at once. The counter below
// starts again at 0 with each SetDelayed.
int g_renderCount = 0;

struct FormatName {
    unsigned format;
    const char* mime;
};

// The MIME type under which each format travels (the first name of a format is its own).
constexpr FormatName kFormats[] = {
    {CF_TEXT, "text/plain"},
    {CF_DIB, "application/x-lumetra-dib"},
    {CF_DIB, "image/bmp"},
    {CF_BITMAP, "application/x-qt-image"},
    {CF_PALETTE, "application/x-lumetra-palette"},
};

// Takes the first match, so the row order in kFormats matters: with image/bmp ahead of the packed
// name, GetData(CF_DIB) would ask another program for a BMP file instead of a packed block.
QString primaryMime(unsigned format)
{
    for (const auto& f : kFormats)
        if (f.format == format)
            return QString::fromLatin1(f.mime);
    return {};
}

unsigned formatOfMime(const QString& mime)
{
    for (const auto& f : kFormats)
        if (mime == QLatin1String(f.mime))
            return f.format;
    // 0 can stand for "no match" because no CF_ constant is 0.
    return 0;
}

class LazyMimeData : public QMimeData {
public:
    LazyMimeData(std::vector<unsigned> formats, ClipboardRenderer renderer)
        : m_formats(std::move(formats)), m_renderer(std::move(renderer))
    {
    }

    QStringList formats() const override
    {
        QStringList list;
        for (unsigned format : m_formats)
            for (const auto& f : kFormats)
                if (f.format == format)
                    list << QString::fromLatin1(f.mime);
        return list;
    }

    bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

    // The reference stays valid as long as the object, since inserting into a std::map moves no
    // other entry and nothing is erased. An empty result is cached too, so a renderer that had
    // nothing to give is not asked again.
    const ClipboardData& Rendered(unsigned format) const
    {
        auto it = m_cache.find(format);
        if (it == m_cache.end()) {
            ClipboardData data;
            if (m_renderer) {
                ++g_renderCount;
                data = m_renderer(format);
            }
            it = m_cache.emplace(format, std::move(data)).first;
        }
        return it->second;
    }

    // The cache must be full before the renderer is dropped: without a renderer, Rendered stores
    // an empty entry for a format it has not seen.
    void RenderAll()
    {
        for (unsigned format : m_formats)
            Rendered(format);
        m_renderer = nullptr; // the owner may go now
    }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        const unsigned format = formatOfMime(mime);
        if (!format || std::find(m_formats.begin(), m_formats.end(), format) == m_formats.end())
            return {};
        const ClipboardData& data = Rendered(format);
        if (format == CF_BITMAP)
            return data.image;
        if (format == CF_TEXT)
            return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(data.bytes)) : QVariant(data.bytes);
        // Both DIB names share one cached block; only this one is converted, and a block that does
        // not parse yields an invalid QVariant.
        if (mime == QLatin1String("image/bmp")) {
            auto dib = PackedDib::FromPacked(data.bytes);
            return dib ? QVariant(dib->ToBmpFile()) : QVariant();
        }
        return data.bytes;
    }

private:
    std::vector<unsigned> m_formats;
    ClipboardRenderer m_renderer;
    mutable std::map<unsigned, ClipboardData> m_cache;
};

QClipboard* clipboard()
{
    // Null without a GUI application, for example under a plain QCoreApplication; callers then do
    // nothing or return an empty result.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

void Clipboard::SetDelayed(const std::vector<unsigned>& formats, ClipboardRenderer renderer)
{
    if (QClipboard* cb = clipboard()) {
        g_renderCount = 0;
        // QClipboard takes ownership of the object, so it is not deleted here.
        cb->setMimeData(new LazyMimeData(formats, std::move(renderer)));
    }
}

void Clipboard::RenderAllFormats()
{
    QClipboard* cb = clipboard();
    if (!cb)
        return;
    // The cast gives null when the data came from another program, and then there is nothing to
    // render.
    if (auto* lazy = dynamic_cast<LazyMimeData*>(const_cast<QMimeData*>(cb->mimeData())))
        lazy->RenderAll();
}

void Clipboard::SetData(unsigned format, const ClipboardData& data)
{
    SetDelayed({format}, [data](unsigned) { return data; });
    RenderAllFormats();
}

void Clipboard::SetText(const QString& text)
{
    ClipboardData data;
    data.bytes = text.toUtf8();
    SetData(CF_TEXT, data);
}

bool Clipboard::IsFormatAvailable(unsigned format)
{
    QClipboard* cb = clipboard();
    const QMimeData* mime = cb ? cb->mimeData() : nullptr;
    return mime && mime->hasFormat(primaryMime(format));
}

ClipboardData Clipboard::GetData(unsigned format)
{
    ClipboardData result;
    QClipboard* cb = clipboard();
    const QMimeData* mime = cb ? cb->mimeData() : nullptr;
    if (!mime || !mime->hasFormat(primaryMime(format)))
        return result;
    // Data set by this process comes straight from the cache, image and bytes alike, without a
    // detour through QVariant.
    if (auto* lazy = dynamic_cast<const LazyMimeData*>(mime))
        return lazy->Rendered(format);
    if (format == CF_BITMAP)
        result.image = qvariant_cast<QImage>(mime->imageData());
    else
        result.bytes = mime->data(primaryMime(format));
    return result;
}

void Clipboard::Empty()
{
    if (QClipboard* cb = clipboard())
        cb->clear();
}

int Clipboard::RenderCount() { return g_renderCount; }

} // namespace gdi
