// The raster font of the statistics display: the character lists of an X
// font made with glXUseXFont, and the string drawing that calls them.
#include <ztRasterFont.h>
#include <ztNotify.h>
#include <ztWSConnection.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <string.h>

unsigned int ztFontBase = 0;

namespace {

// Lists reserved per font, and the characters made into lists.
constexpr int fontLists = 256;
constexpr int firstChar = 32;
constexpr int numChars = 97;

const char *const dftFontName = "-*-courier-bold-r-normal--12-*-*-*-m-70-iso8859-1";
// The name of the X font last made into the font.
char ofontName[256] = "";
// The context the font's lists were made in.
GLXContext fontContext = NULL;

// Whether character c of a one-byte font has no pixels (a space, or a
// character the font lacks); *advance is how far it moves the pen.
bool blank(const XFontStruct *font, int c, int *advance)
{
    *advance = 0;
    if (font->min_byte1 != 0 || font->max_byte1 != 0)
        return false;
    if (c < (int)font->min_char_or_byte2 || c > (int)font->max_char_or_byte2)
        return true;
    const XCharStruct &m =
        font->per_char ? font->per_char[c - (int)font->min_char_or_byte2] : font->max_bounds;
    *advance = m.width;
    return m.rbearing <= m.lbearing || m.ascent + m.descent <= 0;
}

// The lists of the characters: each run of characters with pixels made at
// once from the X font; a blank character gets a list that only moves the
// raster position, drawn as a bitmap of one unset pixel (the GL reports an
// error for a bitmap without pixels, and the error would stay set for the
// application to find).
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

} // namespace

extern "C" unsigned int _ztMakeRasterFont(const char *name)
{
    Display *dsp = ztGetCurWSConnection();
    if (name == NULL)
        name = dftFontName;
    if (strcmp(name, ofontName) == 0)
        return ztFontBase;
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
    memcpy(ofontName, name, length + 1);
    // The lists of the font this one replaces go back when they are the
    // current context's.
    if (ztFontBase != 0 && fontContext != NULL && fontContext == glXGetCurrentContext())
        glDeleteLists(ztFontBase, fontLists);
    fontContext = glXGetCurrentContext();
    ztFontBase = glGenLists(fontLists);
    if (ztFontBase == 0) {
        XFreeFont(dsp, font);
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "_ztMakeRasterFont - out of display lists for %s.\n",
                 name);
        return 0;
    }
    makeCharLists(font, ztFontBase);
    // The lists hold the bitmaps: the X font is no longer needed.
    XFreeFont(dsp, font);
    return ztFontBase;
}

extern "C" void _ztCharPos(float x, float y, float z) { glRasterPos3f(x, y, z); }

namespace {

bool haveFont() { return ztFontBase != 0 || _ztMakeRasterFont(NULL) != 0; }

void callChars(const char *string)
{
    glPushAttrib(GL_LIST_BIT);
    glListBase(ztFontBase);
    glCallLists((GLsizei)strlen(string), GL_UNSIGNED_BYTE, string);
    glPopAttrib();
}

} // namespace

extern "C" void _ztDrawString(const char *string)
{
    if (string != NULL && haveFont())
        callChars(string);
}

extern "C" void _ztDrawStringPos(const char *string, float x, float y, float z)
{
    if (string == NULL || !haveFont())
        return;
    glRasterPos3f(x, y, z);
    callChars(string);
}
