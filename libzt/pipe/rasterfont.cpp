// The raster font of the statistics display: the character lists of an X
// font made with glXUseXFont, and the string drawing that calls them; and
// strings collected and drawn together from a texture of the same glyphs.
//
// The font is one for the process; its lists are made in every GL name
// space (a context, or the contexts of a share group) that draws with it,
// and kept there as the name space keeps the lists of a geometry set: in
// its table of display-list names, under a GL id of the font's own. A
// context the library cannot tell the name space of draws the font's
// glyphs as bitmaps, without lists.
#include <ztRasterFont.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztState.h>
#include <ztWSConnection.h>
#include <ztWindow.h>

#include "libqv/state/glnames.h"
#include "pipe/rasterfont.h"
#include "runtime/contextnames.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

unsigned int ztFontBase = 0;

namespace {

// Lists reserved per font, and the characters made into lists.
constexpr int fontLists = 256;
constexpr int firstChar = 32;
constexpr int numChars = 97;

const char *const dftFontName = "-*-courier-bold-r-normal--12-*-*-*-m-70-iso8859-1";
// The name of the X font last made into the font.
char ofontName[256] = "";
// Changes with every font made (0: none made yet), so that a name space
// that holds the lists of an earlier font makes them again.
unsigned int fontSerial = 0;
// The GL id under which each name space keeps the font's lists: the entry
// holds the first list in its low 32 bits and the serial of the font they
// hold above them; a first list of 0 means the name space cannot have the
// font's lists (none left, or the X font missing at its display) and
// draws without them.
int fontId = 0;

// The metrics of character c (a byte), or NULL when the font lacks it. A
// two-byte font holds the bytes in its first row, when it has that row.
const XCharStruct *metricsOf(const XFontStruct *font, int c)
{
    if (font->min_byte1 != 0 || c < (int)font->min_char_or_byte2 ||
        c > (int)font->max_char_or_byte2)
        return NULL;
    return font->per_char ? &font->per_char[c - (int)font->min_char_or_byte2] : &font->max_bounds;
}

// Whether character c has no pixels (a space, or a character the font
// lacks, whose metrics are all 0); *advance is how far it moves the pen.
bool blank(const XFontStruct *font, int c, int *advance)
{
    const XCharStruct *m = metricsOf(font, c);
    *advance = m ? m->width : 0;
    return m == NULL || m->rbearing <= m->lbearing || m->ascent + m->descent <= 0;
}

// The lists of the characters: each run of characters with pixels made at
// once from the X font; a blank character gets a list that only moves the
// raster position, drawn as a bitmap of one unset pixel. glXUseXFont is
// given no blank character: it reports an error for a bitmap without
// pixels (a character the font lacks among them), and the error would
// stay set for the application to find.
void makeCharLists(const XFontStruct *font, unsigned int base)
{
    static const GLubyte unset[4] = {0, 0, 0, 0};
    const int end = firstChar + numChars;
    int advance;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    for (int c = firstChar; c < end;) {
        if (blank(font, c, &advance)) {
            glNewList(base + (unsigned int)c, GL_COMPILE);
            if (advance != 0)
                glBitmap(1, 1, 0.0f, 0.0f, (GLfloat)advance, 0.0f, unset);
            glEndList();
            c++;
            continue;
        }
        int run = c;
        while (run < end && !blank(font, run, &advance))
            run++;
        glXUseXFont(font->fid, c, run - c, (int)(base + (unsigned int)c));
        c = run;
    }
    glPopClientAttrib();
}

/* ---------------- the glyphs as images ---------------- */

// What the list of a character draws: a bitmap of `width` x `height`
// pixels placed from the raster position (its lower left corner `left`
// pixels right of and `bottom` pixels above it, as the GL rounds), then
// the pen's advance. The bitmap is kept as the GL takes it (`packed`),
// and its ink apart: the box of its set pixels, `inkX` and `inkY` from the
// bitmap's corner.
struct Glyph {
    int left = 0, bottom = 0;
    int width = 0, height = 0; // 0: a blank character, which only advances
    int advance = 0;
    int inkX = 0, inkY = 0, inkWidth = 0, inkHeight = 0;
    size_t bits = 0;   // first byte of the ink in Glyphs::bits, bottom row first
    size_t packed = 0; // first byte of the bitmap in Glyphs::packed
};

struct Glyphs {
    bool made = false;
    Glyph glyph[fontLists];
    std::vector<unsigned char> bits;   // 0 or 255 a pixel
    std::vector<unsigned char> packed; // a bit a pixel, rows from the bottom, whole bytes a row
};

// The glyphs of the font in use, drawn by the X server from the same X
// font the lists were made from, so that their pixels are the lists'.
Glyphs glyphs;

void makeGlyphs(Display *dsp, const XFontStruct *font)
{
    glyphs = Glyphs();
    if (font->min_byte1 != 0 || font->max_byte1 != 0)
        return; // two-byte fonts: their strings draw from the lists
    // Each glyph's bitmap in a cell of its own, the cells' tops on the
    // pixmap's top.
    int cellX[fontLists] = {0}, cellWidth[fontLists] = {0}, cellHeight[fontLists] = {0};
    int width = 0, height = 0;
    for (int c = firstChar; c < firstChar + numChars; c++) {
        Glyph &g = glyphs.glyph[c];
        if (blank(font, c, &g.advance))
            continue;
        const XCharStruct &m = *metricsOf(font, c);
        // X puts the baseline under the row at the drawing's y: the
        // bitmap's lowest row lies descent - 1 rows under the raster
        // position's.
        g.left = m.lbearing;
        g.bottom = 1 - m.descent;
        cellX[c] = width;
        cellWidth[c] = m.rbearing - m.lbearing;
        cellHeight[c] = m.ascent + m.descent;
        width += cellWidth[c] + 1;
        if (cellHeight[c] > height)
            height = cellHeight[c];
    }
    if (width == 0) {
        glyphs.made = true;
        return;
    }
    const Window root = RootWindow(dsp, DefaultScreen(dsp));
    const Pixmap pm = XCreatePixmap(dsp, root, (unsigned)width, (unsigned)height, 1);
    GC gc = XCreateGC(dsp, pm, 0, NULL);
    XSetForeground(dsp, gc, 0);
    XFillRectangle(dsp, pm, gc, 0, 0, (unsigned)width, (unsigned)height);
    XSetForeground(dsp, gc, 1);
    XSetFont(dsp, gc, font->fid);
    for (int c = firstChar; c < firstChar + numChars; c++) {
        if (cellWidth[c] == 0)
            continue;
        const char ch = (char)c;
        XDrawString(dsp, pm, gc, cellX[c] - glyphs.glyph[c].left,
                    cellHeight[c] + glyphs.glyph[c].bottom - 1, &ch, 1);
    }
    XImage *img = XGetImage(dsp, pm, 0, 0, (unsigned)width, (unsigned)height, 1, ZPixmap);
    XFreeGC(dsp, gc);
    XFreePixmap(dsp, pm);
    if (img == NULL)
        return;
    for (int c = firstChar; c < firstChar + numChars; c++) {
        Glyph &g = glyphs.glyph[c];
        const int w = cellWidth[c], h = cellHeight[c];
        // Rows counted from the bottom of the cell.
        auto set = [&](int col, int row) { return XGetPixel(img, cellX[c] + col, h - 1 - row) != 0; };
        if (w == 0)
            continue;
        g.width = w;
        g.height = h;
        g.packed = glyphs.packed.size();
        const size_t rowBytes = (size_t)(w + 7) / 8;
        glyphs.packed.resize(g.packed + rowBytes * (size_t)h, 0);
        for (int row = 0; row < h; row++)
            for (int col = 0; col < w; col++)
                if (set(col, row))
                    glyphs.packed[g.packed + (size_t)row * rowBytes + (size_t)col / 8] |=
                        (unsigned char)(0x80u >> (col % 8));
        int x0 = w, y0 = h, x1 = 0, y1 = 0;
        for (int row = 0; row < h; row++)
            for (int col = 0; col < w; col++)
                if (set(col, row)) {
                    x0 = col < x0 ? col : x0;
                    y0 = row < y0 ? row : y0;
                    x1 = col + 1 > x1 ? col + 1 : x1;
                    y1 = row + 1 > y1 ? row + 1 : y1;
                }
        if (x1 <= x0)
            continue; // no ink
        g.inkX = x0;
        g.inkY = y0;
        g.inkWidth = x1 - x0;
        g.inkHeight = y1 - y0;
        g.bits = glyphs.bits.size();
        for (int row = y0; row < y1; row++)
            for (int col = x0; col < x1; col++)
                glyphs.bits.push_back(set(col, row) ? 255 : 0);
    }
    XDestroyImage(img);
    glyphs.made = true;
}

/* ---------------- the font's lists in each name space ---------------- */

void setEntry(_ztGLNameSpace *ns, unsigned int base)
{
    ns->dlNames->set(fontId - ZT_FIRST_GL_ID,
                     (void *)(uintptr_t)((uint64_t)fontSerial << 32 | base));
}

// The first of the font's lists in the current name space, made there
// when it holds none of this font's yet (from `made`, the X font just
// loaded at display `madeDsp`, or the font's X font loaded at the
// context's display); the block of an earlier font is made again in
// place. 0 when the name space has no lists of the font: it cannot have
// them, or it is not known.
unsigned int listsHere(const XFontStruct *made, Display *madeDsp)
{
    _ztGLNameSpace *ns = zt::currentGLNames();
    if (ns == NULL || fontSerial == 0)
        return 0;
    if (fontId == 0)
        fontId = _ztNewId(NULL, NULL);
    const void *e = ns->dlNames->get(fontId - ZT_FIRST_GL_ID);
    unsigned int base = qvGLNames::isDead(e) ? 0 : qvGLNames::nameOf(e);
    if ((unsigned int)((uint64_t)(uintptr_t)e >> 32) == fontSerial)
        return base;

    Display *dsp = glXGetCurrentDisplay();
    const XFontStruct *font = made != NULL && madeDsp == dsp ? made : NULL;
    XFontStruct *loaded = NULL;
    if (font == NULL && dsp != NULL)
        font = loaded = XLoadQueryFont(dsp, ofontName);
    if (font == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "_ztMakeRasterFont - couldn't find font %s at display %s.\n", ofontName,
                 dsp ? DisplayString(dsp) : "");
        if (base != 0)
            glDeleteLists(base, fontLists);
        setEntry(ns, 0);
        return 0;
    }
    if (base == 0)
        base = glGenLists(fontLists);
    if (base == 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "_ztMakeRasterFont - out of display lists for %s.\n",
                 ofontName);
    } else {
        makeCharLists(font, base);
    }
    if (loaded != NULL)
        XFreeFont(dsp, loaded);
    setEntry(ns, base);
    return base;
}

} // namespace

extern "C" unsigned int _ztMakeRasterFont(const char *name)
{
    Display *dsp = ztGetCurWSConnection();
    if (name == NULL)
        name = dftFontName;
    // The font in use: its lists in the current context.
    if (fontSerial != 0 && strcmp(name, ofontName) == 0)
        return ztFontBase = listsHere(NULL, NULL);
    const size_t length = strlen(name);
    if (length >= sizeof ofontName) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "_ztMakeRasterFont - font name of %ld characters is too long (at most %d).\n",
                 (long)length, (int)sizeof ofontName - 1);
        return 0;
    }
    XFontStruct *font = dsp ? XLoadQueryFont(dsp, name) : NULL;
    if (font == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "_ztMakeRasterFont - couldn't find font %s at display %s.\n", name,
                 dsp ? DisplayString(dsp) : "");
        return 0;
    }
    // Strings collected with the font in use are drawn before it goes.
    _ztFlushStrings();
    memcpy(ofontName, name, length + 1);
    fontSerial = fontSerial + 1 == qvGLNames::deadMark ? 1 : fontSerial + 1;
    makeGlyphs(dsp, font);
    // Every other name space makes the new font's lists when it next draws
    // a string (or asks for the font).
    ztFontBase = listsHere(font, dsp);
    // The lists and the glyphs hold the bitmaps: the X font is no longer
    // needed.
    XFreeFont(dsp, font);
    return ztFontBase;
}

void zt::rasterFontForNewContext()
{
    if (fontSerial == 0)
        _ztMakeRasterFont(NULL);
    else
        listsHere(NULL, NULL);
}

extern "C" void _ztCharPos(float x, float y, float z) { glRasterPos3f(x, y, z); }

namespace {

bool haveFont() { return fontSerial != 0 || (_ztMakeRasterFont(NULL), fontSerial != 0); }

// Draws the string at the raster position: with one call of the font's
// lists of the current name space, or, where there are none, from the
// bitmaps of the glyphs (nothing for a two-byte font).
void drawChars(const char *string)
{
    if (const unsigned int base = listsHere(NULL, NULL)) {
        glPushAttrib(GL_LIST_BIT);
        glListBase(base);
        glCallLists((GLsizei)strlen(string), GL_UNSIGNED_BYTE, string);
        glPopAttrib();
        return;
    }
    if (!glyphs.made)
        return;
    static const GLubyte unset[4] = {0, 0, 0, 0};
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(string); *s; s++) {
        if (*s < firstChar || *s >= firstChar + numChars)
            continue; // no list draws these
        const Glyph &g = glyphs.glyph[*s];
        if (g.width > 0)
            glBitmap(g.width, g.height, (GLfloat)-g.left, (GLfloat)-g.bottom, (GLfloat)g.advance,
                     0.0f, glyphs.packed.data() + g.packed);
        else if (g.advance != 0)
            glBitmap(1, 1, 0.0f, 0.0f, (GLfloat)g.advance, 0.0f, unset);
    }
    glPopClientAttrib();
}

/* ---------------- strings collected ---------------- */

// The GL puts a bitmap's lower left corner at floor(raster position +
// 1e-4 - origin), in single precision, and then moves the raster position
// by the bitmap's advance.
constexpr float kBitmapEpsilon = 1e-4f;

// Width of the texture the collected strings are drawn from.
constexpr int kLayerWidth = 2048;

// A collected string: its box of window pixels, the same box in the
// layer, its colour and its window depth.
struct Collected {
    int x0, y0, x1, y1;
    int u, v;
    float colour[4];
    float z;
};

struct Batch {
    bool collect = false; // between _ztBeginStrings and _ztEndStrings, when the state allows
    std::vector<Collected> strings;
    // The strings' pixels, kLayerWidth a row, rows from the bottom, in
    // shelves: the strings of a shelf side by side.
    std::vector<unsigned char> layer;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    GLint maxViewport[2] = {0, 0};
    GLint maxRows = 0; // the most rows a texture of the layer can have
};

Batch batch;

// Whether a bitmap and a textured square with the colour of the raster
// position give the same pixels in the current state: no texturing, fog
// or colour sum act on the fragments, and the alpha test lets all pass.
bool plainState()
{
    GLint unit = 0, program = 0, alphaFunc = GL_ALWAYS;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (unit != GL_TEXTURE0 || program != 0)
        return false;
    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_FOG,
                       GL_COLOR_SUM})
        if (glIsEnabled(cap))
            return false;
    if (glIsEnabled(GL_ALPHA_TEST))
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
    return alphaFunc == GL_ALWAYS;
}

// Lays the string out from the current raster position into the layer,
// as its lists would draw it. False when the lists must draw it.
bool collectString(const char *string)
{
    // A font made since the collecting began may have no glyph images.
    if (!glyphs.made)
        return false;
    GLfloat pos[4], colour[4];
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid)
        return true; // a bitmap at an invalid raster position draws nothing, moves nothing
    glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
    // Fragments without alpha would fall to the alpha test of the
    // textured squares.
    if (!(colour[3] > 0.0f))
        return false;

    // The box of the string's ink, and each glyph's ink corner in it.
    const unsigned char *s = reinterpret_cast<const unsigned char *>(string);
    const size_t length = strlen(string);
    float x = pos[0];
    const float y = pos[1] + kBitmapEpsilon;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    static std::vector<int> corners;
    corners.resize(2 * length);
    for (size_t i = 0; i < length; i++) {
        const Glyph &g = glyphs.glyph[s[i]];
        if (g.inkWidth > 0) {
            const int gx = (int)floorf((x + kBitmapEpsilon) - (float)-g.left) + g.inkX;
            const int gy = (int)floorf(y - (float)-g.bottom) + g.inkY;
            corners[2 * i] = gx;
            corners[2 * i + 1] = gy;
            if (!any) {
                x0 = gx, y0 = gy, x1 = gx + g.inkWidth, y1 = gy + g.inkHeight;
                any = true;
            } else {
                x0 = gx < x0 ? gx : x0;
                y0 = gy < y0 ? gy : y0;
                x1 = gx + g.inkWidth > x1 ? gx + g.inkWidth : x1;
                y1 = gy + g.inkHeight > y1 ? gy + g.inkHeight : y1;
            }
        }
        x += (float)g.advance;
    }
    const int w = x1 - x0, h = y1 - y0;
    if (w > kLayerWidth || h > batch.maxRows)
        return false;
    if (any) {
        if (batch.shelfX + w > kLayerWidth) {
            batch.shelfY += batch.shelfHeight;
            batch.shelfX = batch.shelfHeight = 0;
        }
        // A layer that would pass the rows a texture can have is drawn
        // first, the strings in it before this one as they came.
        if (batch.shelfY + (h > batch.shelfHeight ? h : batch.shelfHeight) > batch.maxRows)
            _ztFlushStrings();
        const int u = batch.shelfX, v = batch.shelfY;
        if (h > batch.shelfHeight)
            batch.shelfHeight = h;
        const size_t rows = (size_t)(batch.shelfY + batch.shelfHeight);
        if (batch.layer.size() < rows * kLayerWidth)
            batch.layer.resize(rows * kLayerWidth, 0);
        for (size_t i = 0; i < length; i++) {
            const Glyph &g = glyphs.glyph[s[i]];
            if (g.inkWidth == 0)
                continue;
            const unsigned char *src = glyphs.bits.data() + g.bits;
            const int cx = u + corners[2 * i] - x0, cy = v + corners[2 * i + 1] - y0;
            for (int row = 0; row < g.inkHeight; row++) {
                unsigned char *dst = batch.layer.data() + (size_t)(cy + row) * kLayerWidth + cx;
                for (int col = 0; col < g.inkWidth; col++)
                    dst[col] |= src[col];
                src += g.inkWidth;
            }
        }
        batch.shelfX += w;
        batch.strings.push_back(
            {x0, y0, x1, y1, u, v, {colour[0], colour[1], colour[2], colour[3]}, pos[2]});
    }
    // The raster position moves on as the lists would have moved it.
    if (x != pos[0])
        glBitmap(0, 0, 0.0f, 0.0f, x - pos[0], 0.0f, NULL);
    return true;
}

} // namespace

extern "C" void _ztDrawString(const char *string)
{
    if (string == NULL || !haveFont())
        return;
    if (batch.collect && collectString(string))
        return;
    _ztFlushStrings();
    drawChars(string);
}

extern "C" void _ztDrawStringPos(const char *string, float x, float y, float z)
{
    if (string == NULL || !haveFont())
        return;
    glRasterPos3f(x, y, z);
    if (batch.collect && collectString(string))
        return;
    _ztFlushStrings();
    drawChars(string);
}

extern "C" int _ztCollectStringPos(const char *string, float x, float y, float z)
{
    if (string == NULL)
        return 1;
    if (!batch.collect)
        return 0;
    glRasterPos3f(x, y, z);
    return collectString(string) ? 1 : 0;
}

extern "C" int _ztBeginStrings(void)
{
    _ztFlushStrings();
    batch.collect = haveFont() && glyphs.made && plainState();
    if (batch.collect && batch.maxViewport[0] == 0) {
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, batch.maxViewport);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &batch.maxRows);
    }
    return batch.collect ? 1 : 0;
}

extern "C" void _ztEndStrings(void)
{
    _ztFlushStrings();
    batch.collect = false;
}

extern "C" int _ztStringsCovered(int x0, int y0, int x1, int y1, const unsigned char *rgb)
{
    for (const Collected &s : batch.strings) {
        const int ax = x0 > s.x0 ? x0 : s.x0, bx = x1 < s.x1 ? x1 : s.x1;
        const int ay = y0 > s.y0 ? y0 : s.y0, by = y1 < s.y1 ? y1 : s.y1;
        if (ax >= bx || ay >= by)
            continue;
        if (rgb != NULL && (int)lrintf(s.colour[0] * 255.0f) == rgb[0] &&
            (int)lrintf(s.colour[1] * 255.0f) == rgb[1] &&
            (int)lrintf(s.colour[2] * 255.0f) == rgb[2] && s.colour[3] == 1.0f)
            continue;
        // Any of the string's pixels in the rectangle.
        for (int y = ay; y < by; y++) {
            const unsigned char *row =
                batch.layer.data() + (size_t)(s.v + y - s.y0) * kLayerWidth + (s.u - s.x0);
            for (int x = ax; x < bx; x++)
                if (row[x] != 0)
                    return 1;
        }
    }
    return 0;
}

extern "C" void _ztFlushStrings(void)
{
    if (batch.strings.empty())
        return;
    const int rows = batch.shelfY + batch.shelfHeight;

    // Squares of window pixels, textured from the layer where the strings'
    // pixels are set, the others cut away by the alpha test; the
    // fragments are the bitmaps' in colour, depth and position.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT |
                 GL_CURRENT_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum cap : {GL_LIGHTING, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_STIPPLE,
                       GL_POLYGON_SMOOTH, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                       GL_TEXTURE_GEN_Q, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2,
                       GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5})
        glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const int vw = batch.maxViewport[0], vh = batch.maxViewport[1];
    glViewport(0, 0, vw, vh);
    glDepthRange(0.0, 1.0);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, vw, 0.0, vh, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_INTENSITY8, kLayerWidth, rows, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, batch.layer.data());

    const float su = 1.0f / (float)kLayerWidth, sv = 1.0f / (float)rows;
    glBegin(GL_QUADS);
    for (const Collected &s : batch.strings) {
        // Window depth z is eye depth 1 - 2z through this projection.
        const float z = 1.0f - 2.0f * s.z;
        const float u0 = (float)s.u * su, u1 = (float)(s.u + s.x1 - s.x0) * su;
        const float v0 = (float)s.v * sv, v1 = (float)(s.v + s.y1 - s.y0) * sv;
        glColor4fv(s.colour);
        glTexCoord2f(u0, v0);
        glVertex3f((float)s.x0, (float)s.y0, z);
        glTexCoord2f(u1, v0);
        glVertex3f((float)s.x1, (float)s.y0, z);
        glTexCoord2f(u1, v1);
        glVertex3f((float)s.x1, (float)s.y1, z);
        glTexCoord2f(u0, v1);
        glVertex3f((float)s.x0, (float)s.y1, z);
    }
    glEnd();
    glDeleteTextures(1, &texture);

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();

    batch.strings.clear();
    memset(batch.layer.data(), 0, (size_t)rows * kLayerWidth);
    batch.shelfX = batch.shelfY = batch.shelfHeight = 0;
}
