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
    glXUseXFont(font->fid, firstChar, numChars, (int)(ztFontBase + firstChar));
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
