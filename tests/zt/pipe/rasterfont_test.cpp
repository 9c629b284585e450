// The raster font: strings drawn with it against the same strings drawn by
// the X server with the same X font, and the font made once per name.
#include <gtest/gtest.h>

#include <zt.h>

#include "pwinframe.h"
#include "support/notifycapture.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <string>
#include <vector>

using zttest::NotifyCapture;

namespace {

typedef std::vector<std::string> Lines;

const char *const defaultFont = "-*-courier-bold-r-normal--12-*-*-*-m-70-iso8859-1";
// A font of two-byte characters, lacking 127 and 128 in its first row.
const char *const twoByteFont = "-adobe-courier-medium-r-normal--12-120-75-75-m-70-iso10646-1";
const int W = 200, H = 24;
const int penX = 3, penY = 7; // where strings start, from the bottom left

void expectNoGLError(const char *what) {
    const GLenum e = glGetError();
    EXPECT_EQ(e, (GLenum)GL_NO_ERROR) << what << ": GL error 0x" << std::hex << e;
}

// The current context draws in window pixels of a W x H window.
void drawInPixels() {
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG, GL_BLEND, GL_DITHER,
                       GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_CULL_FACE})
        glDisable(cap);
    expectNoGLError("window set-up");
}

// A pipe window of W x H, `y` pixels down the screen, opened and made
// current, drawing in window pixels.
ztPipeWindow *openWindow(int y = 0) {
    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pw = ztNewPWin(pipe);
    ztPWinName(pw, "zt-rasterfont");
    ztPWinOriginSize(pw, 0, y, W, H);
    ztOpenPWin(pw);
    if (ztIsPWinOpen(pw) != 1)
        return NULL;
    expectNoGLError("open");
    ztSelectPWin(pw);
    drawInPixels();
    return pw;
}

// The lit pixels of the window, row 0 at the top.
std::vector<bool> drawnByGL(const std::string &s) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    _ztDrawStringPos(s.c_str(), (float)penX, (float)penY, 0.0f);
    glFinish();
    std::vector<unsigned char> rgb((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<bool> lit((size_t)W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            lit[(size_t)(H - 1 - y) * W + x] = rgb[((size_t)y * W + x) * 3] > 127;
    return lit;
}

// The same string drawn by the X server into a pixmap with the X font.
std::vector<bool> drawnByX(Display *dsp, XFontStruct *font, const std::string &s) {
    const int screen = DefaultScreen(dsp);
    Pixmap pm =
        XCreatePixmap(dsp, RootWindow(dsp, screen), W, H, (unsigned)DefaultDepth(dsp, screen));
    GC gc = XCreateGC(dsp, pm, 0, NULL);
    XSetFont(dsp, gc, font->fid);
    XSetForeground(dsp, gc, BlackPixel(dsp, screen));
    XFillRectangle(dsp, pm, gc, 0, 0, W, H);
    XSetForeground(dsp, gc, WhitePixel(dsp, screen));
    // The raster position is on the baseline row.
    XDrawString(dsp, pm, gc, penX, H - 1 - penY, s.c_str(), (int)s.size());
    XImage *img = XGetImage(dsp, pm, 0, 0, W, H, AllPlanes, ZPixmap);
    std::vector<bool> lit((size_t)W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            lit[(size_t)y * W + x] = XGetPixel(img, x, y) != BlackPixel(dsp, screen);
    XDestroyImage(img);
    XFreeGC(dsp, gc);
    XFreePixmap(dsp, pm);
    return lit;
}

int count(const std::vector<bool> &v) {
    int n = 0;
    for (bool b : v)
        n += b;
    return n;
}

} // namespace

// Pixel for pixel, a string drawn with the raster font is the string the X
// server draws with the same font, a two-byte font too (a byte is a
// character of its first row), and making the font leaves no GL error.
// Bytes without a character (control codes, codes above 128) draw nothing
// and call no list but the font's, even when the application made lists
// right after the font's.
TEST(RasterFont, StringsMatchXDrawString) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_NE(ztFontBase, 0u) << "made when the window's context was set up";
    Display *dsp = ztCurXDisplay;

    // A list of the application's, right after the font's, that would
    // light the whole window if a string called it.
    const GLuint mine = glGenLists(1);
    EXPECT_GE(mine, ztFontBase + 256);
    glNewList(mine, GL_COMPILE);
    glRecti(0, 0, W, H);
    glEndList();
    expectNoGLError("the application's list");

    const struct {
        const char *what;
        std::string drawn;    // by the raster font
        std::string expected; // by the X server
    } cases[] = {
        {"a word", "Hello", "Hello"},
        {"every character", " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"the rest", "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
         "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"},
        {"control codes draw nothing",
         "A\x01\x1f"
         "B",
         "AB"},
        {"codes above 128 draw nothing",
         "A\x81\xe9\xff"
         "B",
         "AB"},
        {"an empty string", "", ""},
        {"spaces", "a b  c", "a b  c"},
    };
    // The default font, one whose space has no pixels, and a two-byte one.
    for (const char *name : {defaultFont, "fixed", twoByteFont}) {
        ASSERT_NE(_ztMakeRasterFont(name), 0u) << name;
        expectNoGLError(name);
        XFontStruct *font = XLoadQueryFont(dsp, name);
        ASSERT_NE(font, nullptr) << name << ": the 75-dpi fonts are installed";
        for (const auto &c : cases) {
            const std::string what = std::string(name) + ", " + c.what;
            const std::vector<bool> gl = drawnByGL(c.drawn);
            expectNoGLError(what.c_str());
            const std::vector<bool> x = drawnByX(dsp, font, c.expected);
            EXPECT_EQ(count(gl), count(x)) << what;
            int differ = 0;
            for (size_t i = 0; i < gl.size(); i++)
                differ += gl[i] != x[i];
            EXPECT_EQ(differ, 0) << what;
            if (!c.expected.empty()) {
                EXPECT_GT(count(x), 0) << what;
            }
        }
        XFreeFont(dsp, font);
    }
}

// The font is made once per name; a font the server lacks is refused and
// the font made before stays in use.
TEST(RasterFont, FontsAreMadeOncePerName) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    const unsigned int base = ztFontBase;
    ASSERT_NE(base, 0u);
    GLint depth = 0;
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
    const std::string display = DisplayString(ztCurXDisplay);
    const std::string longName(300, 'f');
    const struct {
        const char *what;
        const char *name;
        bool same;    // answers the font in use
        bool refused; // answers 0
        Lines messages;
    } rows[] = {
        {"the default font again", NULL, true, false, {}},
        {"its name", defaultFont, true, false, {}},
        {"a font the server lacks",
         "-zt-no-such-font-*",
         false,
         true,
         {"2/2 _ztMakeRasterFont - couldn't find font -zt-no-such-font-* at display " + display +
          ".\n"}},
        {"a name too long",
         longName.c_str(),
         false,
         true,
         {"2/1 _ztMakeRasterFont - font name of 300 characters is too long (at most 255).\n"}},
        {"another font", "fixed", false, false, {}},
        {"the same other font", "fixed", true, false, {}},
        {"the default font after another", NULL, false, false, {}},
    };
    unsigned int inUse = base;
    for (const auto &r : rows) {
        NotifyCapture cap(ZT_NFY_WARN);
        const unsigned int answer = _ztMakeRasterFont(r.name);
        expectNoGLError(r.what);
        EXPECT_EQ(cap.lines(), r.messages) << r.what;
        if (r.refused) {
            EXPECT_EQ(answer, 0u) << r.what;
            EXPECT_EQ(ztFontBase, inUse) << r.what << ": the font made before stays";
            continue;
        }
        EXPECT_NE(answer, 0u) << r.what;
        EXPECT_EQ(answer, ztFontBase) << r.what;
        if (r.same) {
            EXPECT_EQ(answer, inUse) << r.what;
        }
        EXPECT_TRUE(glIsList(ztFontBase + 'A')) << r.what;
        inUse = ztFontBase;
        // Strings push and pop the list attributes, an empty one too.
        _ztDrawString("");
        _ztCharPos(1, 1, 0);
        _ztDrawString("Zentro");
        GLint after = -1;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &after);
        EXPECT_EQ(after, depth) << r.what;
        expectNoGLError(r.what);
    }
}

namespace {

struct Picture {
    std::vector<unsigned char> rgb;
    float raster[4]; // the raster position after the string
};

// Draws the strings from `at`, each in its colour, collected (between
// _ztBeginStrings and _ztEndStrings) or from the lists at once.
struct Text {
    const char *s;
    float x, y;
    unsigned char colour[3];
};

Picture draw(const std::vector<Text> &texts, bool collected)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (collected)
        _ztBeginStrings();
    for (const Text &t : texts) {
        glColor3ubv(t.colour);
        _ztDrawStringPos(t.s, t.x, t.y, 0.0f);
    }
    Picture p;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p.raster);
    if (collected)
        _ztEndStrings();
    p.rgb.resize((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    return p;
}

int lit(const Picture &p)
{
    int n = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        n += p.rgb[i] != 0 || p.rgb[i + 1] != 0 || p.rgb[i + 2] != 0;
    return n;
}

} // namespace

// Strings collected and drawn together from the glyph texture light the
// pixels their lists light, in the same colours, wherever the raster
// position falls (at whole pixels, just under them, where the GL's
// rounding decides, and past powers of two), clipped alike by the window
// and the scissor box, and leave the raster position where the lists
// leave it. A string at an invalid raster position draws nothing.
TEST(RasterFont, CollectedStringsLightThePixelsOfTheLists) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    const std::string all = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    struct Case {
        const char *what;
        std::vector<Text> texts;
        bool scissor;
    };
    std::vector<Case> cases = {
        {"every character", {{all.c_str(), 3.0f, 7.0f, {255, 255, 255}}}, false},
        {"a label", {{"d-3", 10.5f, 6.5f, {136, 0, 128}}}, false},
        {"just under whole pixels", {{"tris=5000", 11.99999f, 6.99995f, {0, 143, 175}}}, false},
        {"where the rounding decides", {{"Wait", 11.99989f, 6.99989f, {255, 255, 255}}}, false},
        {"past a power of two", {{"MMMM", 63.99999f, 15.99999f, {255, 255, 255}}}, false},
        {"control codes and high bytes", {{"A\x01\x1f\x81\xff" "B", 40.25f, 9.75f, {255, 0, 0}}}, false},
        {"over one another",
         {{"xxxx", 20.0f, 8.0f, {255, 255, 255}}, {"++++", 22.5f, 9.5f, {136, 0, 128}},
          {"", 50.0f, 5.0f, {255, 255, 255}}},
         false},
        {"running out of the window", {{all.c_str(), 150.3f, 4.0f, {0, 143, 175}}}, false},
        {"cut by the scissor box", {{"Scissored text", 5.0f, 5.0f, {255, 255, 255}}}, true},
        {"at an invalid raster position",
         {{"gone", -20.0f, 5.0f, {255, 255, 255}}, {"kept", 30.0f, 5.0f, {255, 255, 255}}},
         false},
    };
    for (const char *font : {defaultFont, "fixed"}) {
        ASSERT_NE(_ztMakeRasterFont(font), 0u) << font;
        for (const Case &c : cases) {
            const std::string what = std::string(font) + ", " + c.what;
            if (c.scissor) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(20, 8, 40, 5);
            }
            const Picture lists = draw(c.texts, false);
            const Picture collected = draw(c.texts, true);
            glDisable(GL_SCISSOR_TEST);
            expectNoGLError(what.c_str());
            EXPECT_GT(lit(lists), 0) << what;
            int differ = 0;
            for (size_t i = 0; i < lists.rgb.size(); i++)
                differ += lists.rgb[i] != collected.rgb[i];
            EXPECT_EQ(differ, 0) << what;
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(lists.raster[k], collected.raster[k]) << what << ", raster " << k;
        }
    }
    ASSERT_NE(_ztMakeRasterFont(NULL), 0u);
}

// More strings than the rows of one texture of the glyphs hold, before
// anything draws them: the strings already collected are drawn when the
// next would not fit, and the last string lights the pixels of its lists.
TEST(RasterFont, MoreStringsThanATextureHolds) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_NE(_ztMakeRasterFont(defaultFont), 0u);
    GLint rows = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &rows);
    // Strings of one to a row of the texture, black on black.
    const std::string wide(150, 'M');
    std::vector<Text> texts((size_t)rows / 4, Text{wide.c_str(), 3.0f, 7.0f, {0, 0, 0}});
    texts.push_back({"last", 30.0f, 5.0f, {255, 255, 255}});
    const Picture lists = draw({texts.back()}, false);
    const Picture collected = draw(texts, true);
    expectNoGLError("more strings than a texture holds");
    EXPECT_GT(lit(lists), 0);
    EXPECT_EQ(lists.rgb, collected.rgb);
    ASSERT_NE(_ztMakeRasterFont(NULL), 0u);
}

// Where a textured square would not give a bitmap's pixels (here fog),
// collected strings are drawn from the lists; the state is left as found.
TEST(RasterFont, StringsInFogAreDrawnFromTheLists) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, -1.0f);
    glFogf(GL_FOG_END, 1.5f);
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glFogfv(GL_FOG_COLOR, grey);
    const std::vector<Text> texts = {{"Fogged", 4.0f, 6.0f, {255, 255, 255}}};
    const Picture lists = draw(texts, false);
    const Picture collected = draw(texts, true);
    EXPECT_GT(lit(lists), 0);
    EXPECT_EQ(lists.rgb, collected.rgb);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glDisable(GL_FOG);
    expectNoGLError("fog");
}

// What a drawing over a window rectangle would cover: collected strings
// of another colour with a pixel in it; none once they are drawn.
TEST(RasterFont, CoveredStrings) {
    zttest::startLibrary();
    ASSERT_NE(openWindow(), nullptr);
    const unsigned char white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
    // Where the lists put the pixels of "I".
    const Picture alone = draw({{"I", 10.0f, 6.0f, {255, 255, 255}}}, false);
    int x0 = W, y0 = H, x1 = 0, y1 = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (alone.rgb[((size_t)y * W + x) * 3] != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
    ASSERT_LT(x0, x1);

    _ztBeginStrings();
    glColor3ubv(white);
    _ztDrawStringPos("I", 10.0f, 6.0f, 0.0f);
    const struct {
        const char *what;
        int box[4];
        const unsigned char *rgb;
        int covered;
    } rows[] = {
        {"its pixels in red", {x0, y0, x1, y1}, red, 1},
        {"its pixels in its own colour", {x0, y0, x1, y1}, white, 0},
        {"its pixels in any colour", {x0, y0, x1, y1}, NULL, 1},
        {"its top row", {x0, y1 - 1, x1, y1 + 5}, red, 1},
        {"the row over it", {x0, y1, x1, y1 + 5}, red, 0},
        {"the column left of it", {x0 - 3, y0, x0, y1}, red, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(_ztStringsCovered(r.box[0], r.box[1], r.box[2], r.box[3], r.rgb), r.covered)
            << r.what;
    _ztFlushStrings();
    EXPECT_EQ(_ztStringsCovered(x0, y0, x1, y1, red), 0) << "drawn";
    _ztEndStrings();
    expectNoGLError("covered");
}

namespace {

// `n` display lists of the application's own in the current context,
// each of which would light the whole window.
void makeOwnLists(int n)
{
    const GLuint first = glGenLists(n);
    for (int i = 0; i < n; i++) {
        glNewList(first + (GLuint)i, GL_COMPILE);
        glRecti(0, 0, W, H);
        glEndList();
    }
    expectNoGLError("the application's lists");
}

// A context of the application's own, sharing nothing, on the current
// window's drawable, made current and drawing in window pixels.
void makeOwnContextCurrent()
{
    Display *dsp = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    // The configuration of the window's visual.
    XWindowAttributes wa;
    ASSERT_NE(XGetWindowAttributes(dsp, drawable, &wa), 0);
    int n = 0;
    GLXFBConfig *configs = glXGetFBConfigs(dsp, DefaultScreen(dsp), &n);
    GLXFBConfig config = NULL;
    for (int i = 0; i < n && config == NULL; i++) {
        int visual = 0;
        glXGetFBConfigAttrib(dsp, configs[i], GLX_VISUAL_ID, &visual);
        if ((VisualID)visual == XVisualIDFromVisual(wa.visual))
            config = configs[i];
    }
    XFree(configs);
    ASSERT_NE(config, nullptr);
    const GLXContext own = glXCreateNewContext(dsp, config, GLX_RGBA_TYPE, NULL, True);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(glXMakeCurrent(dsp, drawable, own));
    drawInPixels();
}

} // namespace

// Every context draws the font's text, with lists of its own or of its
// share group, or without lists, and never calls lists of another
// context: in each window set-up a string lights the pixels it lights in
// the window where the font was made, from the lists and collected alike,
// though the application made lists of its own there; and so does a font
// of a new name, in contexts that held the font it replaced. A share
// group holds one copy of the font's lists, kept when the window that
// made them closes.
TEST(RasterFont, EveryContextDrawsTheFontsText) {
    zttest::startLibrary();
    ztPipeWindow *home = openWindow();
    ASSERT_NE(home, nullptr);
    makeOwnLists(200);
    const unsigned int homeBase = _ztMakeRasterFont(NULL);
    ASSERT_NE(homeBase, 0u);

    // The window set-ups, each made current, drawing in window pixels,
    // with the application's lists.
    struct Setup {
        const char *what;
        ztPipeWindow *pw = NULL;
        bool ownContext = false;
        unsigned int base = 0; // the font's first list there, when it shares home's or its group's
    };
    std::vector<Setup> setups;
    int y = 0;
    auto next = [&](const char *what, ztPipeWindow *shareWith) {
        ztPipeWindow *pw = ztNewPWin(ztGetPipe(0));
        ztPWinName(pw, what);
        ztPWinOriginSize(pw, 0, y += 40, W, H);
        if (shareWith)
            ztAttachPWin(shareWith, pw);
        ztOpenPWin(pw);
        EXPECT_EQ(ztIsPWinOpen(pw), 1) << what;
        ztSelectPWin(pw);
        drawInPixels();
        return pw;
    };
    {
        Setup s{"an unshared window"};
        s.pw = next(s.what, NULL);
        makeOwnLists(200);
        setups.push_back(s);
    }
    {
        Setup s{"a window sharing the font's window's lists"};
        s.pw = next(s.what, home);
        EXPECT_TRUE(glIsList(homeBase + 'A')) << s.what << ": the lists are shared";
        s.base = homeBase;
        makeOwnLists(200);
        setups.push_back(s);
    }
    {
        Setup s{"the window left of a share group whose first closed"};
        ztPipeWindow *first = next("the first of a share group", NULL);
        const unsigned int groupBase = _ztMakeRasterFont(NULL);
        s.pw = next(s.what, first);
        ztClosePWin(first);
        ztSelectPWin(s.pw);
        EXPECT_TRUE(glIsList(groupBase + 'A')) << s.what << ": the group keeps the lists";
        s.base = groupBase;
        makeOwnLists(200);
        setups.push_back(s);
    }
    {
        Setup s{"a window closed and opened again"};
        s.pw = next(s.what, NULL);
        ztClosePWin(s.pw);
        ztOpenPWin(s.pw);
        ASSERT_EQ(ztIsPWinOpen(s.pw), 1) << s.what;
        ztSelectPWin(s.pw);
        drawInPixels();
        makeOwnLists(200);
        setups.push_back(s);
    }
    {
        Setup s{"a context the application made current itself"};
        s.pw = next(s.what, NULL);
        s.ownContext = true;
        makeOwnContextCurrent();
        makeOwnLists(200);
        setups.push_back(s);
    }
    auto makeCurrent = [](const Setup &s) {
        ztSelectPWin(s.pw);
        if (s.ownContext)
            makeOwnContextCurrent();
    };

    const std::string all = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    const std::vector<Text> texts = {{"Hi", 3.0f, 7.0f, {255, 255, 255}},
                                     {all.c_str(), 20.0f, 10.5f, {0, 143, 175}}};
    for (const char *font : {defaultFont, "fixed", defaultFont}) {
        ztSelectPWin(home);
        ASSERT_NE(_ztMakeRasterFont(font), 0u) << font;
        const Picture lists = draw(texts, false), collected = draw(texts, true);
        ASSERT_GT(lit(lists), 60) << font;
        ASSERT_EQ(lists.rgb, collected.rgb) << font;
        for (const Setup &s : setups) {
            const std::string what = std::string(font) + ", " + s.what;
            makeCurrent(s);
            for (bool collect : {false, true}) {
                const Picture p = draw(texts, collect);
                int differ = 0;
                for (size_t i = 0; i < p.rgb.size(); i++)
                    differ += p.rgb[i] != lists.rgb[i];
                EXPECT_EQ(differ, 0) << what << (collect ? ", collected" : ", from the lists");
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(p.raster[k], lists.raster[k]) << what << ", raster " << k;
            }
            if (s.base != 0) {
                EXPECT_EQ(_ztMakeRasterFont(font), s.base) << what << ": one copy in the group";
            }
            expectNoGLError(what.c_str());
        }
    }
}
