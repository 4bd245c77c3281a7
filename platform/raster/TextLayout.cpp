#include "platform/raster/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>

namespace platform::raster::detail {

namespace {

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListDeleter {
    void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

double AlignFactor(StringAlignment a)
{
    switch (a) {
    case StringAlignment::Near:
        return 0;
    case StringAlignment::Center:
        return 0.5;
    case StringAlignment::Far:
        return 1;
    }
    return 0;
}

// Width of the blanks at the end of a line, in pango units.
int TrailingSpaceWidth(PangoLayoutLine* line, std::string_view text)
{
    const int start = line->start_index;
    int end = start + line->length;
    int blanks = end;
    while (blanks > start) {
        const char* prev = g_utf8_find_prev_char(text.data() + start, text.data() + blanks);
        if (!prev || !g_unichar_isspace(g_utf8_get_char(prev)))
            break;
        blanks = int(prev - text.data());
    }
    if (blanks == end)
        return 0;
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, blanks, end, &ranges, &count);
    int width = 0;
    for (ptrdiff_t i = 0; i < count; ++i)
        width += ranges[2 * i + 1] - ranges[2 * i];
    g_free(ranges);
    return width;
}

} // namespace

namespace {

// Appended after the machine's own rules, so it wins over a desktop configuration that asks
// for sub-pixel order: cairo would then render glyphs with coloured fringes, which are wrong
// on surfaces that carry alpha and are scaled, rotated or composed after drawing.
constexpr char kGreyGlyphRule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
)";

/// The machine's font configuration plus the grey rule, made the process's current one when
/// first asked for: the toolkit and the lettering share one configuration, loaded once (its
/// files take tens of milliseconds to read). The toolkit still renders sub-pixel where the
/// desktop's settings ask for it, as those reach cairo as font options of its own. Null when
/// it cannot be built; fontconfig's own configuration then serves.
FcConfig* GreyGlyphConfig()
{
    static FcConfig* const config = [] {
        FcConfig* built = FcInitLoadConfigAndFonts();
        if (built
            && (!FcConfigParseAndLoadFromMemory(
                    built, reinterpret_cast<const FcChar8*>(kGreyGlyphRule), FcFalse)
                || !FcConfigSetCurrent(built))) {
            FcConfigDestroy(built);
            built = nullptr;
        }
        return built;
    }();
    return config;
}

/// One font map a thread, as pango's default map is, kept apart from the toolkit's so that
/// nothing the toolkit sets on its map reaches the lettering.
struct FontMapHolder {
    PangoFontMap* map = nullptr;
    ~FontMapHolder()
    {
        if (map)
            g_object_unref(map);
    }
};

PangoFontMap* GreyFontMap()
{
    thread_local FontMapHolder holder;
    if (!holder.map) {
        FcConfig* config = GreyGlyphConfig();
        if (!config)
            return pango_cairo_font_map_get_default();
        holder.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!holder.map || !PANGO_IS_FC_FONT_MAP(holder.map)) {
            if (holder.map)
                g_object_unref(holder.map);
            holder.map = nullptr;
            return pango_cairo_font_map_get_default();
        }
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(holder.map), config);
    }
    return holder.map;
}

} // namespace

void LoadFontConfiguration()
{
    if (!GreyGlyphConfig())
        FcInit();
}

PangoContextPtr CreatePangoContext()
{
    PangoContextPtr context(pango_font_map_create_context(GreyFontMap()));
    // Whole-pixel glyph positions would space small text unevenly, most visibly in outlines.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    return context;
}

// NOTE: the surface must be unbounded. cairo drops every glyph placed more than ten ems
// outside a bounded target before it reaches a path, so on a small image surface only the
// glyphs near the origin would be outlined.
OutlineContext::OutlineContext()
    : surface(cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr))
    , cr(cairo_create(surface.get()))
    , pango(CreatePangoContext())
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango.get(), options);
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr.get(), pango.get());
}

/// One paragraph laid out by pango: with its delimiter, which pango lays out as a last,
/// empty line that belongs to the next paragraph and is not kept, or alone at the end of the
/// text, all its lines kept.
struct Paragraph {
    struct LineMetrics {
        PangoLayoutLine* line;
        PangoRectangle logical; // in the paragraph's layout, as its iterator gives it
        PangoRectangle own; // the line's own logical extents
        int baseline;
    };
    PangoLayout* layout = nullptr;
    std::vector<LineMetrics> lines;
    int top = 0; // the logical top of the layout
    int height = 0; // where the next paragraph starts
    int right = 0; // the furthest right a line's logical extents reach
    int width = -1; // the wrap width it was laid out at, -1 for none
    bool wrapped = false;

    Paragraph() = default;
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;
    ~Paragraph()
    {
        if (layout)
            g_object_unref(layout);
    }
};

namespace {

/// What a paragraph's layout is made from, besides its wrap width.
struct ParagraphKey {
    LayoutKind kind = LayoutKind::Unkept;
    PangoMatrix matrix = PANGO_MATRIX_INIT;
    PangoFontMap* map = nullptr;
    const PangoFontDescription* desc = nullptr;
    bool underline = false;
    bool strikeout = false;
    bool withDelimiter = false;
    std::string_view text;

    [[nodiscard]] size_t Hash() const
    {
        size_t h = std::hash<std::string_view>()(text);
        h = h * 31 + pango_font_description_hash(desc);
        h = h * 31 + size_t(kind) * 8 + size_t(underline) * 4 + size_t(strikeout) * 2 + size_t(withDelimiter);
        return h;
    }
};

bool SameMatrix(const PangoMatrix& a, const PangoMatrix& b)
{
    return a.xx == b.xx && a.xy == b.xy && a.yx == b.yx && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

/// The paragraphs laid out lately, most recently used first, bounded in count and in the
/// bytes of their texts. One a thread, as pango's objects are.
class KeptParagraphs {
public:
    std::shared_ptr<const Paragraph> Find(const ParagraphKey& key, size_t hash, int width)
    {
        auto [first, last] = m_index.equal_range(hash);
        std::list<Entry>::iterator found = m_entries.end();
        for (auto it = first; it != last; ++it) {
            const Entry& e = *it->second;
            if (!Matches(e, key))
                continue;
            if (e.paragraph->width == width) {
                found = it->second;
                break;
            }
            // Unwrapped at both widths, pango makes the same lines: a line breaks only where
            // the paragraph does not fit.
            if (found == m_entries.end() && width >= 1 && e.paragraph->width >= 1 && !e.paragraph->wrapped
                && e.paragraph->right < width)
                found = it->second;
        }
        if (found == m_entries.end())
            return nullptr;
        m_entries.splice(m_entries.begin(), m_entries, found);
        return found->paragraph;
    }

    void Keep(const ParagraphKey& key, size_t hash, std::shared_ptr<const Paragraph> paragraph)
    {
        if (key.text.size() > kMostBytes / 4)
            return;
        Entry e;
        e.kind = key.kind;
        e.matrix = key.matrix;
        e.map = key.map;
        e.desc.reset(pango_font_description_copy(key.desc));
        e.underline = key.underline;
        e.strikeout = key.strikeout;
        e.withDelimiter = key.withDelimiter;
        e.text = key.text;
        e.hash = hash;
        e.paragraph = std::move(paragraph);
        m_bytes += e.text.size();
        m_entries.push_front(std::move(e));
        m_index.emplace(hash, m_entries.begin());
        while (m_entries.size() > kMostParagraphs || m_bytes > kMostBytes)
            DropOldest();
    }

    void Clear()
    {
        m_index.clear();
        m_entries.clear();
        m_bytes = 0;
    }

private:
    static constexpr size_t kMostParagraphs = 4096;
    static constexpr size_t kMostBytes = size_t { 256 } * 1024;

    struct DescriptionDeleter {
        void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
    };
    struct Entry {
        LayoutKind kind = LayoutKind::Unkept;
        PangoMatrix matrix = PANGO_MATRIX_INIT;
        PangoFontMap* map = nullptr;
        std::unique_ptr<PangoFontDescription, DescriptionDeleter> desc;
        bool underline = false;
        bool strikeout = false;
        bool withDelimiter = false;
        std::string text;
        size_t hash = 0;
        std::shared_ptr<const Paragraph> paragraph;
    };

    static bool Matches(const Entry& e, const ParagraphKey& key)
    {
        return e.kind == key.kind && e.map == key.map && e.underline == key.underline
            && e.strikeout == key.strikeout && e.withDelimiter == key.withDelimiter && e.text == key.text
            && SameMatrix(e.matrix, key.matrix) && pango_font_description_equal(e.desc.get(), key.desc);
    }

    void DropOldest()
    {
        const auto oldest = std::prev(m_entries.end());
        auto [first, last] = m_index.equal_range(oldest->hash);
        for (auto it = first; it != last; ++it) {
            if (it->second == oldest) {
                m_index.erase(it);
                break;
            }
        }
        m_bytes -= oldest->text.size();
        m_entries.erase(oldest);
    }

    std::list<Entry> m_entries;
    std::unordered_multimap<size_t, std::list<Entry>::iterator> m_index;
    size_t m_bytes = 0;
};

KeptParagraphs& Kept()
{
    thread_local KeptParagraphs kept;
    return kept;
}

/// True for a character that pango joins to what comes before it even across a paragraph's
/// end (a combining mark, a joiner, a variation selector): a paragraph that starts with one
/// is not laid out as pango lays it out inside the text.
bool JoinsBackwards(gunichar c)
{
    return g_unichar_ismark(c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)
        || (c >= 0xE0100 && c <= 0xE01EF);
}

std::shared_ptr<const Paragraph> LayOutParagraph(PangoContext* context, const PangoFontDescription* desc,
    PangoAttrList* attrs, std::string_view text, int width, bool withDelimiter)
{
    auto paragraph = std::make_shared<Paragraph>();
    PangoLayout* layout = pango_layout_new(context);
    paragraph->layout = layout;
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_font_description(layout, desc);
    if (attrs)
        pango_layout_set_attributes(layout, attrs);
    if (width >= 1) {
        pango_layout_set_width(layout, width);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    paragraph->width = width >= 1 ? width : -1;
    paragraph->wrapped = pango_layout_is_wrapped(layout);

    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        Paragraph::LineMetrics metrics;
        metrics.line = pango_layout_iter_get_line_readonly(iter);
        pango_layout_iter_get_line_extents(iter, nullptr, &metrics.logical);
        pango_layout_line_get_extents(metrics.line, nullptr, &metrics.own);
        metrics.baseline = pango_layout_iter_get_baseline(iter);
        paragraph->lines.push_back(metrics);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    if (withDelimiter && paragraph->lines.size() > 1) {
        // The empty line after the delimiter starts the next paragraph.
        paragraph->height = paragraph->lines.back().logical.y;
        paragraph->lines.pop_back();
    } else {
        PangoRectangle block;
        pango_layout_get_extents(layout, nullptr, &block);
        paragraph->top = block.y;
        paragraph->height = block.height;
    }
    for (const Paragraph::LineMetrics& l : paragraph->lines)
        paragraph->right = std::max(paragraph->right, l.own.x + l.own.width);
    return paragraph;
}

} // namespace

void ForgetKeptParagraphs()
{
    Kept().Clear();
}

TextLayout::TextLayout(PangoContext* context, std::u16string_view text, const Font& font, RectF layout,
    const StringFormat& format, double scale, LayoutKind kind)
    : m_scale(std::isfinite(scale) && scale > 0 ? scale : 1)
{
    // The text ends at its first U+0000, like the zero-terminated strings callers pass.
    text = text.substr(0, std::min(text.find(u'\0'), text.size()));
    m_byteOfUnit.reserve(text.size() + 1);
    m_utf8.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        m_byteOfUnit.push_back(int(m_utf8.size()));
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            m_byteOfUnit.push_back(int(m_utf8.size()));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(m_utf8, c);
    }
    m_byteOfUnit.push_back(int(m_utf8.size()));
    if (m_utf8.empty() || !context)
        return;

    std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), font.Family().Name().c_str());
    pango_font_description_set_absolute_size(
        desc.get(), int(std::max(1.0, std::round(double(font.EmSize()) * m_scale * PANGO_SCALE))));
    pango_font_description_set_weight(
        desc.get(), HasStyle(font.Style(), FontStyle::Bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        desc.get(), HasStyle(font.Style(), FontStyle::Italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    const bool underline = HasStyle(font.Style(), FontStyle::Underline);
    const bool strikeout = HasStyle(font.Style(), FontStyle::Strikeout);
    std::unique_ptr<PangoAttrList, AttrListDeleter> attrs;
    if (underline || strikeout) {
        attrs.reset(pango_attr_list_new());
        if (underline)
            pango_attr_list_insert(attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (strikeout)
            pango_attr_list_insert(attrs.get(), pango_attr_strikethrough_new(TRUE));
    }

    const double width = std::max(0.0f, layout.width);
    const double height = std::max(0.0f, layout.height);
    const double wrapWidth = width * m_scale * PANGO_SCALE;
    const int pangoWidth
        = (format.flags & StringFormat::kNoWrap) == 0 && wrapWidth >= 1 && wrapWidth < double(INT_MAX / 2)
        ? int(wrapWidth)
        : -1;

    // The paragraphs, each with its delimiter; the text as one when a paragraph after the
    // first starts with a character pango joins to the delimiter before it.
    struct Piece {
        int start, length;
        bool withDelimiter;
    };
    std::vector<Piece> pieces;
    for (int at = 0, left = int(m_utf8.size());;) {
        int delimiter = 0;
        int next = 0;
        pango_find_paragraph_boundary(m_utf8.data() + at, left, &delimiter, &next);
        if (delimiter == next) {
            pieces.push_back({ at, left, false });
            break;
        }
        pieces.push_back({ at, next, true });
        at += next;
        left -= next;
        if (left == 0) {
            pieces.push_back({ at, 0, false });
            break;
        }
        if (JoinsBackwards(g_utf8_get_char(m_utf8.data() + at))) {
            pieces.assign(1, { 0, int(m_utf8.size()), false });
            break;
        }
    }

    ParagraphKey key;
    key.kind = kind;
    if (const PangoMatrix* matrix = pango_context_get_matrix(context))
        key.matrix = *matrix;
    key.map = pango_context_get_font_map(context);
    key.desc = desc.get();
    key.underline = underline;
    key.strikeout = strikeout;
    int blockTop = 0;
    int blockHeight = 0;
    m_paragraphs.reserve(pieces.size());
    m_paragraphStart.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        key.text = std::string_view(m_utf8).substr(size_t(piece.start), size_t(piece.length));
        key.withDelimiter = piece.withDelimiter;
        const size_t hash = kind == LayoutKind::Unkept ? 0 : key.Hash();
        std::shared_ptr<const Paragraph> paragraph
            = kind == LayoutKind::Unkept ? nullptr : Kept().Find(key, hash, pangoWidth);
        if (!paragraph) {
            paragraph = LayOutParagraph(
                context, desc.get(), attrs.get(), key.text, pangoWidth, piece.withDelimiter);
            if (kind != LayoutKind::Unkept)
                Kept().Keep(key, hash, paragraph);
        }
        if (pieces.size() == 1)
            blockTop = paragraph->top;
        blockHeight += paragraph->height;
        m_paragraphs.push_back(std::move(paragraph));
        m_paragraphStart.push_back(piece.start);
    }

    // World units of one pango unit of the layout.
    const double u = 1.0 / (PANGO_SCALE * m_scale);
    const double top = layout.y + AlignFactor(format.lineAlignment) * (height - double(blockHeight) * u)
        - double(blockTop) * u;
    const bool countTrailing = (format.flags & StringFormat::kMeasureTrailingSpaces) != 0;
    const double horz = AlignFactor(format.alignment);

    int paragraphTop = 0;
    for (size_t p = 0; p < m_paragraphs.size(); ++p) {
        const Paragraph& paragraph = *m_paragraphs[p];
        const std::string_view paragraphText
            = std::string_view(m_utf8).substr(size_t(m_paragraphStart[p]), size_t(pieces[p].length));
        for (const Paragraph::LineMetrics& metrics : paragraph.lines) {
            double lineWidth = metrics.own.width;
            if (!countTrailing)
                lineWidth -= TrailingSpaceWidth(metrics.line, paragraphText);
            Line placed;
            placed.line = metrics.line;
            placed.originX = layout.x + horz * (width - lineWidth * u) - double(metrics.own.x) * u;
            placed.baseline = top + double(paragraphTop + metrics.baseline) * u;
            placed.top = top + double(paragraphTop + metrics.logical.y) * u;
            placed.height = double(metrics.logical.height) * u;
            placed.startByte = m_paragraphStart[p] + metrics.line->start_index;
            placed.lengthBytes = metrics.line->length;
            placed.paragraph = int(p);
            m_lines.push_back(placed);
        }
        paragraphTop += paragraph.height;
    }
}

TextLayout::~TextLayout() = default;

void TextLayout::Extents(double extents[4]) const
{
    extents[0] = extents[1] = extents[2] = extents[3] = 0;
    bool first = true;
    for (const Line& l : m_lines) {
        PangoRectangle own;
        pango_layout_line_get_extents(l.line, nullptr, &own);
        const double x1 = l.originX + double(own.x) / (PANGO_SCALE * m_scale);
        const double x2 = x1 + double(own.width) / (PANGO_SCALE * m_scale);
        if (first) {
            extents[0] = x1, extents[1] = l.top, extents[2] = x2, extents[3] = l.top + l.height;
            first = false;
        } else {
            extents[0] = std::min(extents[0], x1);
            extents[1] = std::min(extents[1], l.top);
            extents[2] = std::max(extents[2], x2);
            extents[3] = std::max(extents[3], l.top + l.height);
        }
    }
}

void TextLayout::Show(cairo_t* cr) const
{
    cairo_save(cr);
    cairo_scale(cr, 1 / m_scale, 1 / m_scale);
    for (const Line& l : m_lines) {
        cairo_move_to(cr, l.originX * m_scale, l.baseline * m_scale);
        pango_cairo_show_layout_line(cr, l.line);
    }
    cairo_restore(cr);
    cairo_new_path(cr);
}

void TextLayout::AppendPath(cairo_t* cr) const
{
    // The path is kept in device space, so it stays where it is when the scale goes.
    cairo_save(cr);
    cairo_scale(cr, 1 / m_scale, 1 / m_scale);
    for (const Line& l : m_lines) {
        cairo_move_to(cr, l.originX * m_scale, l.baseline * m_scale);
        pango_cairo_layout_line_path(cr, l.line);
    }
    cairo_restore(cr);
}

double LayoutScale(const Font& font)
{
    // Pango keeps sizes and advances in 1/1024 units of the layout; a text of a few units or
    // less would gather their rounding along a line (about an em over a few hundred
    // characters at a tenth of a unit), so it is laid out larger and drawn scaled back. A
    // power of two keeps the scaling exact.
    constexpr double kMinLayoutEm = 8;
    const double em = font.EmSize();
    if (!(em > 0) || em >= kMinLayoutEm)
        return 1;
    return std::exp2(std::ceil(std::log2(kMinLayoutEm / em)));
}

std::optional<RectF> TextLayout::RangeBounds(CharacterRange range) const
{
    const int64_t units = int64_t(m_byteOfUnit.size()) - 1;
    const int64_t first = std::max<int64_t>(range.first, 0);
    const int64_t last = std::min<int64_t>(int64_t(range.first) + range.length, units);
    if (m_lines.empty() || range.length <= 0 || first >= last)
        return std::nullopt;
    const int b0 = m_byteOfUnit[size_t(first)];
    const int b1 = m_byteOfUnit[size_t(last)];
    bool any = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (const Line& l : m_lines) {
        const int s = std::max(b0, l.startByte);
        const int e = std::min(b1, l.startByte + l.lengthBytes);
        if (s >= e)
            continue;
        int* ranges = nullptr;
        int count = 0;
        const int local = m_paragraphStart[size_t(l.paragraph)];
        pango_layout_line_get_x_ranges(l.line, s - local, e - local, &ranges, &count);
        // The ranges are relative to the layout's left edge, which is the line's origin
        // here: every line is laid out from the left and placed by hand.
        for (ptrdiff_t i = 0; i < count; ++i) {
            const double left = l.originX + double(ranges[2 * i]) / (PANGO_SCALE * m_scale);
            const double right = l.originX + double(ranges[2 * i + 1]) / (PANGO_SCALE * m_scale);
            if (!any) {
                x1 = left, x2 = right, y1 = l.top, y2 = l.top + l.height;
                any = true;
            } else {
                x1 = std::min(x1, left), x2 = std::max(x2, right);
                y1 = std::min(y1, l.top), y2 = std::max(y2, l.top + l.height);
            }
        }
        g_free(ranges);
    }
    if (!any)
        return std::nullopt;
    return RectF { float(x1), float(y1), float(x2 - x1), float(y2 - y1) };
}

} // namespace platform::raster::detail
