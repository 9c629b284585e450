// The graphics-type record detected on this machine's OpenGL, checked
// against what the driver reports (glGetString, glxinfo, xdpyinfo); the
// parsing rules; overrides that must survive detection; and the feature,
// system and performance queries.
#include <gtest/gtest.h>

#include <qv.h>

#include "support/notifycapture.h"
#include "xtools.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <math.h>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

using zttest::NotifyCapture;

// The strings the driver reports, replaced where a test fakes another
// driver (NULL: the driver's own).
static const char *fakeVersion = NULL;
// An empty string is a fake too. Only NULL falls through to the driver, so a test can stand for a
// driver that offers no extensions at all.
static const char *fakeExtensions = NULL;
static const char *fakeGlxExtensions = NULL;

// Being defined in the test program, this comes before the OpenGL library's function in the
// dynamic linker's search order, so calls bound by name land here. Names other than the two below
// go straight to the driver.
extern "C" const GLubyte *glGetString(GLenum name)
{
    typedef const GLubyte *(*Fn)(GLenum);
    // RTLD_NEXT asks for the next definition after this one. Calling glGetString by name here
    // would recurse without end. The static keeps the address after the first call.
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glGetString");
    if (name == GL_VERSION && fakeVersion)
        return (const GLubyte *)fakeVersion;
    if (name == GL_EXTENSIONS && fakeExtensions)
        return (const GLubyte *)fakeExtensions;
    return next(name);
}

// The same replacement for the GLX list. While a fake is set, neither the display nor the screen
// matters.
extern "C" const char *glXQueryExtensionsString(Display *dpy, int screen)
{
    typedef const char *(*Fn)(Display *, int);
    static Fn next = (Fn)dlsym(RTLD_NEXT, "glXQueryExtensionsString");
    return fakeGlxExtensions ? fakeGlxExtensions : next(dpy, screen);
}

namespace {

// Opens a window so that detection runs in a known context; its
// extension strings are then read in the test's own words.
struct Detected {
    // Owned by this object: the destructor hands it to qvDelete, so a test must not delete it as
    // well.
    ztWindow *win;
    // Copies made at construction, so they stay as they are if a fake string is installed or the
    // context changes later.
    std::string version, renderer, glExt, glxExt;

    Detected()
    {
        qvInit();
        win = new ztWindow();
        win->setName("zt-gfxtype");
        win->setOriginSize(0, 0, 16, 16);
        win->open();
        // glGetString needs a current context and gives NULL without one, which a std::string must
        // not be built from. The open() just above therefore has to come first and leave the
        // window's context current.
        version = (const char *)glGetString(GL_VERSION);
        renderer = (const char *)glGetString(GL_RENDERER);
        glExt = (const char *)glGetString(GL_EXTENSIONS);
        Display *d = ztGetCurWSConnection();
        glxExt = glXQueryExtensionsString(d, DefaultScreen(d));
    }
    ~Detected() { qvDelete(win); }
    // Some extension of the list ends, after its second underscore, with
    // exactly `name`.
    static bool has(const std::string &list, const std::string &name)
    {
        // Extraction splits on white space, so a trailing space or a double one between names
        // yields no empty entry.
        std::istringstream in(list);
        std::string e;
        while (in >> e) {
            // For "GL_EXT_texture3D" the underscores are at 2 and 6, and the rest from 7 is
            // "texture3D". With no first underscore, npos is passed on rather than used in u1 + 1,
            // which would wrap to 0.
            size_t u1 = e.find('_');
            size_t u2 = u1 == std::string::npos ? u1 : e.find('_', u1 + 1);
            // The whole remainder must be equal. A prefix match would let "GL_SGIS_texture_lod"
            // count as "texture".
            if (u2 != std::string::npos && e.substr(u2 + 1) == name)
                return true;
        }
        return false;
    }
};

// The extension words (5 and 7) that the extension lists glxinfo prints
// give: the GLX list, and the GL list of the compatibility context.
struct GlxinfoWords {
    // Starts at 1, not 0, because that bit comes from the string's existence and no row of the
    // table below gives it. It has 64 bits to compare directly with the record's word.
    int64_t ext = 1; // a GLX extension string exists
    int32_t tex = 0;
    // Stays false when glxinfo cannot be run or a heading is not found. The words are then just
    // their starting values, so check this before comparing them.
    bool ok = false;
    GlxinfoWords()
    {
        // Each row gives a name without its prefix, the list it is looked up in (1 for GLX, 0 for
        // GL), the word and the bit. A name found only in the other list sets nothing.
        static const struct {
            const char *name;
            bool glx;
            int word, bit;
        } names[] = {
            {"video_sync", 1, 5, 0x10000}, {"video_resize", 1, 5, 0x20000},
            {"swap_control", 1, 5, 0x40000}, {"swap_group", 1, 5, 0x80000},
            {"pbuffer", 1, 5, 0x100000}, {"quorbpipe", 1, 5, 0x800000},
            {"multisample", 0, 5, 0x1}, {"abgr", 0, 5, 0x2}, {"polygon_offset", 0, 5, 0x4},
            {"blend_color", 0, 5, 0x8}, {"blend_subtract", 0, 5, 0x10},
            {"blend_minmax", 0, 5, 0x20}, {"reference_plane", 0, 5, 0x40},
            {"framezoom", 0, 5, 0x80}, {"fog_function", 0, 5, 0x100}, {"fog_offset", 0, 5, 0x200},
            {"point_parameters", 0, 5, 0x400}, {"sprite", 0, 5, 0x800},
            {"zeph_instrument1", 0, 5, 0x2000}, {"depth_texture", 0, 5, 0x4000},
            {"calligraphic_fragment", 0, 5, 0x8000}, {"point_line_texgen", 0, 5, 0x200000},
            {"interlace", 0, 5, 0x400000}, {"multitexture", 0, 5, 0x1000000},
            {"fog_layers", 0, 5, 0x2000000}, {"fragment_lighting", 0, 5, 0x4000000},
            {"fog_scale", 0, 5, 0x8000000}, {"separate_specular_color", 0, 5, 0x10000000},
            {"detail_texture", 0, 7, 0x1}, {"sharpen_texture", 0, 7, 0x2},
            {"texture_object", 0, 7, 0x4}, {"texture3D", 0, 7, 0x8}, {"texture4D", 0, 7, 0x10},
            {"subtexture", 0, 7, 0x40}, {"texture", 0, 7, 0x100}, {"texture_filter4", 0, 7, 0x200},
            {"texture_edge_clamp", 0, 7, 0x400}, {"clipmap", 0, 7, 0x800},
            {"texture_lod", 0, 7, 0x1000}, {"texture_lod_bias", 0, 7, 0x2000},
            {"texture_mipmap_anisotropic", 0, 7, 0x4000}, {"icc_texture", 0, 7, 0x8000},
        };
        std::string t = zttest::run("glxinfo 2>/dev/null");
        size_t glx = t.find("\nGLX extensions:\n");
        // The search for the GL heading starts from this line, so that a list printed earlier for
        // another kind of context is not taken instead. The leading newline ties each heading to
        // the start of a line.
        size_t compat = t.find("\nOpenGL version string:");
        size_t gl = compat == std::string::npos ? compat : t.find("\nOpenGL extensions:\n", compat);
        if (glx == std::string::npos || gl == std::string::npos)
            return;
        ok = true;
        for (int pass = 0; pass < 2; pass++) {
            // Pass 0 reads the GLX list and pass 1 the GL list. The text starts at the newline
            // found before the heading, which is why two lines are dropped before the entries.
            std::istringstream in(t.substr(pass == 0 ? glx : gl));
            std::string line;
            std::getline(in, line); // the empty line before the heading
            std::getline(in, line); // the heading
            // Entries are indented, so an empty line or the next unindented heading ends the list.
            while (std::getline(in, line) && !line.empty() && line[0] == ' ') {
                std::istringstream words(line);
                std::string e;
                while (words >> e) {
                    // Names are separated by commas, and "GLX_SGIX_pbuffer," would not match
                    // "pbuffer". A word read by >> has at least one character, so back() is
                    // defined.
                    if (e.back() == ',')
                        e.pop_back();
                    // Time stamps of the pipe: the ARB timer queries.
                    if (pass == 1 && e == "GL_ARB_timer_query")
                        ext |= 0x20000000;
                    // The loop goes through the whole table for every entry. Several vendors'
                    // forms of one extension set the same bit, and setting it again changes
                    // nothing.
                    for (const auto &n : names)
                        if (n.glx == (pass == 0) && Detected::has(e, n.name)) {
                            if (n.word == 5)
                                ext |= n.bit;
                            else
                                tex |= n.bit;
                        }
                }
            }
        }
    }
};

// The maxima glxinfo's table of GLX visuals gives over the TrueColor
// visuals.
struct VisualTable {
    // All start at 0, so a kind of visual the server does not offer leaves 0.
    int maxDepth = 0, maxStencil = 0, maxRedSingle = 0, maxRedDouble = 0, stereo = 0;
    int msDepth = 0, msStencil = 0; // of the multisampled visuals
    VisualTable()
    {
        std::string t = zttest::run("glxinfo -t 2>/dev/null");
        // The table of framebuffer configurations comes after this word and must not add to the
        // maxima of the visuals. If the word is absent, end is npos and substr keeps the whole
        // text.
        size_t end = t.find("GLXFBConfigs");
        std::istringstream in(t.substr(0, end));
        std::string line;
        while (std::getline(in, line)) {
            size_t at = line.find("TrueColor");
            if (at == std::string::npos)
                continue;
            // 9 is the length of "TrueColor", so c[0] is the column right after the visual's
            // class. The columns used are 2 level, 3 render type, 4 double buffer, 5 stereo, 6
            // red, 13 depth, 14 stencil and 20 samples.
            std::istringstream f(line.substr(at + 9));
            std::vector<std::string> c;
            std::string w;
            while (f >> w)
                c.push_back(w);
            // The size is tested first: c[3] and the later indexes up to c[20] would run past the
            // end of a shorter row.
            if (c.size() < 21 || c[3] != "rgba")
                continue;
            // A multisampled visual counts here and also in the general depth and stencil maxima
            // below.
            if (atoi(c[20].c_str()) > 0) {
                msDepth = std::max(msDepth, atoi(c[13].c_str()));
                msStencil = std::max(msStencil, atoi(c[14].c_str()));
            }
            int lev = atoi(c[2].c_str()), db = atoi(c[4].c_str());
            int red = atoi(c[6].c_str());
            maxDepth = std::max(maxDepth, atoi(c[13].c_str()));
            maxStencil = std::max(maxStencil, atoi(c[14].c_str()));
            stereo |= atoi(c[5].c_str());
            // The red maxima take level 0 visuals only, leaving out overlays and underlays,
            // whereas depth, stencil and stereo are gathered over every level.
            if (lev == 0 && db == 0)
                maxRedSingle = std::max(maxRedSingle, red);
            if (lev == 0 && db == 1)
                maxRedDouble = std::max(maxRedDouble, red);
        }
    }
};

} // namespace

TEST(GfxType, DetectedRecordMatchesTheDriver)
{
    Detected det;
    ASSERT_TRUE(det.win->isOpen());
    // glxinfo sees the same driver.
    std::string info = zttest::run("glxinfo -B 2>/dev/null");
    // If glxinfo reached another driver, the comparisons with its lists further down would mean
    // nothing, so the test stops here.
    ASSERT_NE(info.find("OpenGL version string: " + det.version), std::string::npos) << info;

    // A reference to the global record, not a copy: what it shows follows any later change to that
    // record.
    const _ztGfxType &r = _ztCurGfxType;
    int major = 0, minor = 0;
    ASSERT_EQ(sscanf(det.version.c_str(), "%d.%d", &major, &minor), 2);
    EXPECT_FLOAT_EQ(r.glVersion, (float)major + (float)minor / 10.0f);
    size_t mesa = det.version.find("Mesa ");
    // The release is checked only where the driver names Mesa. In "4.5 (Compatibility Profile)
    // Mesa 22.3.6", skipping the 5 characters of "Mesa " leaves "22.3.6", which gives 22 and 3 and
    // so a release of 22.3.
    if (mesa != std::string::npos) {
        int rma = 0, rmi = 0;
        sscanf(det.version.c_str() + mesa + 5, "%d.%d", &rma, &rmi);
        EXPECT_FLOAT_EQ(r.libRelease, (float)rma + (float)rmi / 10.0f);
        int rel[2] = {-1, -1};
        int toks[] = {ZTQSYS_LIB_RELEASE, ZTQSYS_LIB_RELEASE_DIGIT, 0};
        // The return value is the number of bytes written: two ints of 4. The 0 ends the token
        // list and has no answer. Release 22.3 is expected as 22 and 3.
        EXPECT_EQ(ztMQuerySys(toks, rel), 8);
        EXPECT_EQ(rel[0], rma);
        EXPECT_EQ(rel[1], rmi % 10);
    }

    // Bits derived from the version (above 1.15 here).
    ASSERT_GT(major * 10 + minor, 12);
    // These bits need no extension. The faked drivers in the next test show the steps: 1.1 brings
    // 0x70 and 0x2000000 here and 0x200432 in the texture word, and 1.2 adds bit 31 and
    // 0x20090000.
    EXPECT_EQ(r.gfx & 0x70, 0x70);
    EXPECT_EQ(r.gfx & 0x2000000, 0x2000000);
    // With bit 31 set, a low word of 0x82802470 is held as 0xffffffff82802470. Code that compares
    // or clears bit 31 has to work on the upper half too.
    EXPECT_EQ(r.gfx, (int64_t)(int32_t)r.gfx) << "a 32-bit mask sign-extended";
    EXPECT_LT(r.gfx, 0) << "OpenGL above 1.15 sets bit 31";
    EXPECT_EQ(r.tex & 0x200432, 0x200432);
    EXPECT_EQ(r.tex & 0x20090000, 0x20090000);
    // Always set.
    EXPECT_EQ(r.gfx & 0x802400, 0x802400);
    EXPECT_EQ(r.tex & 0x10c40900, 0x10c40900);
    EXPECT_EQ(r.tex & 0x400000, 0x400000);

    // Extension words and what they give, name by name.
    struct Ext {
        const char *name;
        bool gl; // else GLX
        int word, bit;
    } exts[] = {
        {"abgr", true, 5, 0x2},          {"blend_color", true, 5, 0x8},
        {"blend_minmax", true, 5, 0x20}, {"point_parameters", true, 5, 0x400},
        {"texture3D", true, 7, 0x8},     {"texture_object", true, 7, 0x4},
        {"texture_edge_clamp", true, 7, 0x400}, {"texture_lod_bias", true, 7, 0x2000},
        {"detail_texture", true, 7, 0x1}, {"clipmap", true, 7, 0x800},
        {"pbuffer", false, 5, 0x100000}, {"video_sync", false, 5, 0x10000},
        {"swap_group", false, 5, 0x80000},
    };
    for (const Ext &e : exts) {
        SCOPED_TRACE(e.name);
        bool present = Detected::has(e.gl ? det.glExt : det.glxExt, e.name);
        int64_t word = e.word == 5 ? r.glExt : r.glTexExt;
        // Checked both ways: a listed extension must set its bit, and one that is not listed must
        // leave it clear.
        EXPECT_EQ((word & e.bit) != 0, present);
    }
    EXPECT_EQ(r.glExt & 0x1, 0x1) << "a GLX extension string exists";
    // The whole words, as glxinfo's lists give them.
    GlxinfoWords gi;
    ASSERT_TRUE(gi.ok) << "glxinfo lists no extensions";
    // Equality of whole words also catches a bit that is set without cause, which the name by name
    // check above can miss for names it does not list.
    EXPECT_EQ(r.glExt, gi.ext) << std::hex << r.glExt << " " << gi.ext;
    EXPECT_EQ(r.glTexExt, gi.tex) << std::hex << r.glTexExt << " " << gi.tex;
    EXPECT_EQ((r.glx & ZTGLX_PBUFFER) != 0, Detected::has(det.glxExt, "pbuffer"));
    // Expected without a look at the extensions, since a version above 1.2 is enough for 3D
    // textures.
    EXPECT_EQ((r.tex & ZTTEXT_3D) != 0, true);
    EXPECT_EQ((r.gfx & ZTGFX_POINT_PARAMETERS) != 0, Detected::has(det.glExt, "point_parameters"));

    // Machine type: the renderer names none of the known makers; the edge
    // clamp extension makes it a Mesa machine.
    EXPECT_EQ(_ztParseMachType(det.renderer.c_str()), 0) << det.renderer;
    if (Detected::has(det.glExt, "texture_edge_clamp")) {
        EXPECT_EQ(r.machType, ZTMACH_MESA);
        EXPECT_STREQ(ztGetMachString(), "MESA");
        EXPECT_EQ(r.statsDepthBits, 1);
        EXPECT_EQ(r.reserved21, 0);
        // On a Mesa machine these bits are off even if the GLX list names the video sync
        // extension. The faked drivers in the next test show the same.
        EXPECT_EQ(r.glx & (ZTGLX_VIDEO_SYNC | ZTGLX_VIDEO_CHANNELS), 0);
    }
    EXPECT_EQ(r.fogBits, 8);
    EXPECT_FLOAT_EQ(r.fogExpScale, 5.5f);
    EXPECT_FLOAT_EQ(r.fogExp2Scale, 2.35f);
    // Entries 0 and 2 are the ones that the system queries for the S and R load alignment answer,
    // with 8 and 1.
    EXPECT_EQ(r.loadAlign[0], 8);
    EXPECT_EQ(r.loadAlign[2], 1);
    EXPECT_EQ(r.sysVal14, -1);
    EXPECT_EQ(r.sysVal34, 1);
    EXPECT_STREQ(ztGetRelString(), "ZENTRO_2.3.1");

    // The window keeps its own copy, which selection installs.
    const _ztGfxType *mine = det.win->qv_getGfxTypeRec();
    EXPECT_EQ(mine->gfx, r.gfx);
    EXPECT_EQ(mine->tex, r.tex);
    // The renderer pointer is not carried into the window's copy, so it cannot be read from there.
    EXPECT_EQ(mine->renderer, nullptr);
    // A window with 24 depth bits gets its displacement bias.
    GLint depth = 0;
    // Asks the context what depth it really has, because the visual chosen can differ from any
    // wish. The window must still be current here.
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_FLOAT_EQ(det.win->qv_getDisplaceBias(), _ztDepthBias(depth));
}

TEST(GfxType, FeatureWordsFollowTheVersionAndExtensionStrings)
{
    // Drivers of other versions and extensions, faked; the renderer stays
    // this machine's (no maker's name: machine type 0, or 23 with the edge
    // clamp extension).
    const char *allGL =
        "GL_SGIX_fog_function GL_EXT_polygon_offset GL_SGIX_framezoom GL_SGIX_sprite "
        "GL_SGIX_reference_plane GL_SGIX_zeph_instrument1 GL_SGIX_interlace "
        "GL_SGIX_point_line_texgen GL_ARB_point_parameters GL_SGIS_detail_texture "
        "GL_SGIS_sharpen_texture GL_EXT_texture_object GL_EXT_texture3D GL_SGIS_texture4D "
        "GL_EXT_subtexture GL_EXT_texture GL_SGIS_texture_edge_clamp GL_SGIX_clipmap "
        "GL_SGIS_texture_lod GL_SGIX_texture_lod_bias GL_ARB_depth_texture";
    const char *allGLX = "GLX_SGI_video_sync GLX_SGIX_swap_group GLX_SGIX_pbuffer GLX_SGIX_quorbpipe";
    // The bits present in every row below, even for the unreadable version "garbage", where
    // nothing else is known about the driver.
    const int always = 0x802400, texAlways = 0x10c40900;
    const int texAll = 0x4 | 0x8 | 0x30 | 0x10000 | 0x20000 | 0x400 | 0x2 | 0x80000 | 0x100000 |
                       0x20000000 | 0x40000000 | 0x2000000;
    struct Case {
        const char *version, *gl, *glx;
        // Takes bits 0x4 and 0x10 out of the texture word while the extension strings stay the
        // same, as the two long rows show.
        bool noTexObj; // ZTNOTEXOBJ set
        float glVersion, release;
        // The words are plain ints. A row with bit 31 is negative, and the cast to int64_t in the
        // loop extends its sign to match the record.
        int gfx, glxWord, tex, mach;
    } cases[] = {
        {"1.0 Mesa 3.0", "", "", false, 1.0f, 3.0f, always, 0, texAlways, 0},
        {"1.1 Mesa 3.1", "", "", false, 1.1f, 3.1f, always | 0x70 | 0x2000000, 0,
         texAlways | 0x200432, 0},
        {"1.2 Mesa 3.2", "", "", false, 1.2f, 3.2f, always | 0x70 | 0x2000000 | (int)0x80000000,
         0, texAlways | 0x200432 | 0x20090000, 0},
        {"garbage", "", "", false, 0.0f, 0.0f, always, 0, texAlways, 0},
        {"1.0", allGL, allGLX, false, 1.0f, 0.0f,
         always | 0x4 | 0x70 | 0x80 | 0x100 | 0x1000 | 0x10000 | 0x20000 | 0x80000 | 0x300000 |
             0x1000000,
         0x8 | 0x40, texAlways | texAll, ZTMACH_MESA},
        {"1.0", allGL, allGLX, true, 1.0f, 0.0f,
         always | 0x4 | 0x70 | 0x80 | 0x100 | 0x1000 | 0x10000 | 0x20000 | 0x80000 | 0x300000 |
             0x1000000,
         0x8 | 0x40, (texAlways | texAll) & ~0x14, ZTMACH_MESA},
        // Without the edge clamp the machine is no Mesa one, and video sync
        // on this local display stays.
        {"1.0", "", "GLX_SGI_video_sync GLX_SGIX_swap_group", false, 1.0f, 0.0f, always, 0x2 | 0x8,
         texAlways, 0},
    };
    qvInit();
    NotifyCapture cap;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " / " + c.gl + " / " + c.glx);
        // The strings must be in place before the reset and the detection below, which read them
        // through the functions at the top.
        fakeVersion = c.version;
        fakeExtensions = c.gl;
        fakeGlxExtensions = c.glx;
        if (c.noTexObj)
            setenv("ZTNOTEXOBJ", "1", 1);
        else
            unsetenv("ZTNOTEXOBJ");
        // Drops the messages of the previous driver, so that the warning of the "garbage" row is
        // not counted for the row after it.
        cap.clear();
        // Without the reset the record found for the previous row would still count as determined
        // and the new strings would not be read.
        _ztResetGfxType();
        _ztGetGfxType(); // no window current: a hidden one reads the strings
        const _ztGfxType &r = _ztCurGfxType;
        EXPECT_FLOAT_EQ(r.glVersion, c.glVersion);
        EXPECT_FLOAT_EQ(r.libRelease, c.release);
        EXPECT_EQ(r.gfx, (int64_t)c.gfx) << std::hex << r.gfx;
        EXPECT_EQ(r.glx, c.glxWord) << std::hex << r.glx;
        EXPECT_EQ(r.tex, (int64_t)c.tex) << std::hex << r.tex;
        EXPECT_EQ(r.machType, c.mach);
        bool warned = false;
        for (const zttest::Message &m : cap.messages())
            if (m.text == "Unable to detect GL library type\n")
                warned = m.severity == ZT_NFY_WARN;
        // The warning must come for a version read as 0 and for no other row.
        EXPECT_EQ(warned, c.glVersion == 0.0f);
    }
    // The fakes are global and would otherwise reach whatever asks for these strings next in this
    // process.
    fakeVersion = fakeExtensions = fakeGlxExtensions = NULL;
    unsetenv("ZTNOTEXOBJ");
}

TEST(GfxType, ParsingRules)
{
    // Case does not matter, and the maker's name may stand anywhere: "Mesa NVIDIA RIVA 128" is 27,
    // so RIVA is preferred to Mesa. An unknown, empty or NULL renderer gives 0.
    struct MachCase {
        const char *renderer;
        int type;
    } mach[] = {
        {"RIVA TNT2/AGP", 27},       {"riva tnt2", 27},      {"Mesa NVIDIA RIVA 128", 27},
        {"Mesa X11", 23},            {"MESA something", 23}, {"GeForce 256", 25},
        {"geforce4", 25},            {"Quadro FX", 26},      {"Fenwar 3", 24},
        {"llvmpipe (LLVM 15)", 0},   {"", 0},                {NULL, 0},
    };
    for (const MachCase &c : mach)
        EXPECT_EQ(_ztParseMachType(c.renderer), c.type) << (c.renderer ? c.renderer : "NULL");

    // The version is the first two numbers, so "1.1.2" reads as 1.1. The release is taken after
    // "Mesa" or "Tamod" only: "2.1.0 NVIDIA 304.1" leaves it 0.
    struct VerCase {
        const char *s;
        float version, release;
    } ver[] = {
        {"1.2 Mesa 3.2", 1.2f, 3.2f},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4.5f, 22.3f},
        {"1.1.2 Tamod 6.5", 1.1f, 6.5f},
        {"2.1.0 NVIDIA 304.1", 2.1f, 0.0f},
        {"1.15", 1.15f, 0.0f},
        {"garbage", 0.0f, 0.0f},
        {"", 0.0f, 0.0f},
    };
    for (const VerCase &c : ver) {
        // Starting from -1 shows that the parser writes both results even when it finds nothing to
        // read, since 0 is then expected.
        float v = -1, r = -1;
        _ztParseGLVersion(c.s, &v, &r);
        EXPECT_FLOAT_EQ(v, c.version) << c.s;
        EXPECT_FLOAT_EQ(r, c.release) << c.s;
    }

    // Extension names count by what follows their second underscore.
    int64_t ext = 0;
    int32_t tex = 0;
    _ztScanExtensions("GLX_SGI_video_sync GLX_SGIX_pbuffer GLX_EXT_swap_control",
                      "GL_ARB_polygon_offset GL_EXT_texture3D GL_EXT_texture GL_SGIS_texture_lod "
                      "GL_EXT_texture_lod_bias GL_EXT_texture_object_extra",
                      &ext, &tex);
    // In order: the GLX string exists, video_sync, pbuffer, swap_control, and polygon_offset from
    // the GL list. The vendor part (SGI, SGIX, EXT, ARB) plays no role.
    EXPECT_EQ(ext, 0x1 | 0x10000 | 0x100000 | 0x40000 | 0x4);
    // These are texture3D, texture, texture_lod and texture_lod_bias. "texture_object_extra" must
    // not set 0x4, the bit of texture_object.
    EXPECT_EQ(tex, 0x8 | 0x100 | 0x1000 | 0x2000);
    // A name without its underscores ends the walk of that string.
    _ztScanExtensions(NULL, "GL_EXT_abgr bogus GL_EXT_blend_color", &ext, &tex);
    // Only abgr, which stands before "bogus", is counted; blend_color after it would have added
    // 0x8. Bit 0x1 is clear as there is no GLX string, and the bits of the previous call are gone,
    // so each scan starts from zero.
    EXPECT_EQ(ext, 0x2);
    EXPECT_EQ(tex, 0);
    _ztScanExtensions(NULL, NULL, &ext, &tex);
    EXPECT_EQ(ext, 0);

    // The last row shows that a depth size without an entry of its own, here 40, gets no bias.
    struct Bias {
        int bits;
        float bias;
    } bias[] = {{1, 0.00024f}, {8, 0.0004884f}, {16, 0.0002442f}, {20, 0.0002f},
                {24, 0.000001f}, {32, 0.00000006f}, {40, 0.0f}};
    for (const Bias &b : bias)
        EXPECT_FLOAT_EQ(_ztDepthBias(b.bits), b.bias) << b.bits;

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    float rel = 0;
    // Reads the leading number of the kernel's release: "5.15.0" gives 5.15, because %f stops at
    // the second point.
    sscanf(u.release, "%f", &rel);
    EXPECT_FLOAT_EQ(ztGetTAMODRelease(), rel);
}

TEST(GfxType, SettingsMadeBeforeDetectionSurviveIt)
{
    qvInit();
    // The settings below have to be made while nothing is determined yet, or the test would show
    // only that later settings work.
    ASSERT_TRUE(_ztGfxTypeUndetermined());
    ztFeature(ZTFTR_TEXTURE_3D, 0);             // detection would set it
    ztFeature(ZTFTR_TEXTURE_800000, 1);         // 0x801930 answers 3
    ztFeature(ZTFTR_PBUFFER, 0);                // a GLX word bit
    ztFeature(ZTFTR_GL_VERSION_1_2, 0);         // bit 31 of a 64-bit word
    ztFeature(ZTFTR_MULTISAMPLE, 1);
    ztFeature(ZTFTR_MACH_TYPE, 25);
    // Round 0 is the first detection. Round 1 repeats it after a reset, so the settings must be
    // kept outside the record that the reset discards.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        if (round == 1)
            _ztResetGfxType(); // a later determination (another display)
        _ztGetGfxType();
        const _ztGfxType &r = _ztCurGfxType;
        EXPECT_EQ(r.tex & 0x10000, 0);
        // The mask covers bit 31 and all bits above it: switching the feature off must clear the
        // sign extension as well, not just bit 31.
        EXPECT_EQ(r.gfx & (int64_t)0xffffffff80000000LL, 0);
        EXPECT_EQ(r.gfx & 0x1, 0x1);
        EXPECT_EQ(r.glx & ZTGLX_PBUFFER, 0);
        EXPECT_EQ(r.machType, 25);
        int a[4] = {-1, -1, -1, -1};
        int toks[] = {0x801930, ZTQFTR_TEXTURE_3D, ZTQFTR_GL_VERSION_1_2, ZTQFTR_MULTISAMPLE, 0};
        int b[4];
        // Four answers of 4 bytes each.
        EXPECT_EQ(ztMQueryFeature(toks, b), 16);
        memcpy(a, b, sizeof a);
        EXPECT_EQ(a[0], 3);
        EXPECT_EQ(a[1], 0);
        EXPECT_EQ(a[2], 0);
        EXPECT_EQ(a[3], 3);
    }
    // A setting after detection changes the record at once, both ways.
    ztFeature(ZTFTR_GL_VERSION_1_2, 1);
    // Switching it on again fills the upper half too, the same form that detection gives the word.
    EXPECT_EQ(_ztCurGfxType.gfx & (int64_t)0xffffffff80000000LL,
              (int64_t)0xffffffff80000000LL);
}

TEST(GfxType, SettingsHoldWhicheverWindowIsSelected)
{
    // Each window keeps its own copy of the record, made when it opened;
    // settings made later hold after selecting either window.
    qvInit();
    ztWindow *a = new ztWindow();
    a->setOriginSize(0, 0, 16, 16);
    a->open();
    ztWindow *b = new ztWindow();
    b->setOriginSize(20, 0, 16, 16);
    b->open();
    ASSERT_TRUE(a->isOpen() && b->isOpen());
    // The settings below are made while a is current, so b's copy is the one that could miss them.
    a->select();
    // Both features must be present first; otherwise finding them off later would prove nothing.
    ASSERT_NE(_ztGetGlxType() & ZTGLX_PBUFFER, 0) << "this driver offers pbuffers";
    ASSERT_NE(_ztGetTexType() & ZTTEXT_3D, 0);
    ztFeature(ZTFTR_PBUFFER, 0);     // GLX word
    ztFeature(ZTFTR_TEXTURE_3D, 0);  // texture word
    ztFeature(ZTFTR_FOG_FUNCTION, 1); // graphics word
    ztFeature(ZTFTR_MACH_TYPE, ZTMACH_QUADRO);
    // Starts with b, which was not current when the settings were made, then goes back and forth
    // to show that neither selection brings the old values back.
    for (ztWindow *w : {b, a, b}) {
        SCOPED_TRACE(w == a ? "a" : "b");
        w->select();
        int toks[] = {ZTQFTR_PBUFFER, ZTQFTR_TEXTURE_3D, ZTQFTR_FOG_FUNCTION, 0};
        int v[3] = {-1, -1, -1};
        EXPECT_EQ(ztMQueryFeature(toks, v), 12);
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(v[2], 3);
        EXPECT_STREQ(ztGetMachString(), "QUADRO");
    }
    qvDelete(a);
    qvDelete(b);
}

TEST(GfxType, MachineTypeZeroSetBeforeDetectionSurvivesIt)
{
    // Detection would make this machine a Mesa one (type 23).
    qvInit();
    // 0 is also what detection gives for an unknown machine, so that a type was set has to be
    // remembered apart from its value.
    ztFeature(ZTFTR_MACH_TYPE, 0);
    _ztGetGfxType();
    EXPECT_EQ(_ztCurGfxType.machType, 0);
    EXPECT_STREQ(ztGetMachString(), "");
}

TEST(GfxType, EnvironmentOverridesGraphicsWord)
{
    // The variables are set before qvInit, so they are in place by the time the record is
    // determined.
    setenv("ZTGFXTYPE", "0x10", 1);
    setenv("ZTTEXTYPE", "-1", 1); // counts as not given
    setenv("ZTMACHTYPE", "GeForce2 MX", 1);
    qvInit();
    // The override is reported as a notice, so the capture is opened at that level.
    NotifyCapture cap(ZT_NFY_NOTICE);
    // The variable replaces the whole word: the bits otherwise always present, such as 0x802400,
    // are gone too.
    EXPECT_EQ(_ztGetGfxType(), 0x10);
    EXPECT_TRUE(cap.has("Environment variable ZTGFXTYPE overriding to 0x10\n"));
    // ZTMACHTYPE is a name, read by the same kind of rule as a renderer string, here "GeForce2
    // MX".
    EXPECT_EQ(_ztCurGfxType.machType, ZTMACH_GEFORCE);
    // GeForce: fast texturing, so present texture features answer 3.
    EXPECT_EQ(_ztGetTexType() & ZTTEXT_FAST, ZTTEXT_FAST);
    int a = -1;
    ztQueryFeature(ZTQFTR_TEXTURE, &a);
    EXPECT_EQ(a, 3);
}

TEST(GfxType, EnvironmentOverridesThatAreNotNumbersAreIgnored)
{
    // Read as 0, either would switch off every detected feature.
    setenv("ZTGFXTYPE", "fast", 1);
    // Text after a valid number spoils the whole value; it is not cut down to 0x10.
    setenv("ZTTEXTYPE", "0x10 bits", 1);
    qvInit();
    NotifyCapture cap;
    EXPECT_NE(_ztGetGfxType(), 0);
    EXPECT_NE(_ztGetTexType(), 0);
    EXPECT_NE(_ztGetTexType(), 0x10);
    for (const char *text : {"ZTGFXTYPE=\"fast\" is not a number; ignored",
                             "ZTTEXTYPE=\"0x10 bits\" is not a number; ignored"}) {
        // Stops at a missing message, since the loop below would otherwise check nothing and pass
        // in silence.
        ASSERT_TRUE(cap.has(text)) << text;
        for (const zttest::Message &m : cap.messages())
            if (m.text == text) {
                EXPECT_EQ(m.severity, ZT_NFY_WARN);
                EXPECT_EQ(m.errorClass, ZT_NFY_USAGE);
            }
    }
    EXPECT_FALSE(cap.contains("overriding to"));
}

TEST(GfxType, ForcedPolygonOffsetForms)
{
    setenv("ZT_FORCE_EXT_POLYGON_OFFSET", "1", 1);
    setenv("ZT_FORCE_ARB_POLYGON_OFFSET", "1", 1);
    qvInit();
    NotifyCapture cap;
    _ztGetGfxType();
    // This driver's version would set the bit by itself, but asking for both forms at once leaves
    // it off.
    EXPECT_EQ(_ztCurGfxType.gfx & 0x2000000, 0);
    EXPECT_TRUE(cap.has("Conflicting ZT_FORCE_???_POLYGON_OFFSET environment variables\n"));
}

TEST(GfxType, DisplaySelectionDecidesWhenToDetectAgain)
{
    qvInit();
    Display *d = ztGetCurWSConnection();
    ASSERT_NE(d, nullptr);
    _ztGetGfxType();
    ASSERT_FALSE(_ztGfxTypeUndetermined());
    EXPECT_STREQ(getenv("DISPLAY"), DisplayString(d));

    // Another connection to the same display keeps the record.
    Display *same = ztOpenWSConnection(DisplayString(d), 1);
    ASSERT_NE(same, nullptr);
    // Opening with 1 as second argument also makes the new connection the current one.
    EXPECT_EQ(ztCurXDisplay, same);
    EXPECT_FALSE(_ztGfxTypeUndetermined());

    // A display of another name does not.
    zttest::PrivateServer other("-screen 0 64x64x24");
    ASSERT_TRUE(other.ok());
    Display *o = ztOpenWSConnection(other.name().c_str(), 1);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(_ztGfxTypeUndetermined());
    // The environment follows the selection, so programs started from here would use the same
    // display.
    EXPECT_EQ(std::string(getenv("DISPLAY")), other.name());
    EXPECT_EQ(_ztIsLocalWSConnection(o), 1);
    // Determines the record again, so that the check after selecting NULL sees the effect of that
    // selection and not a state left from before.
    _ztGetGfxType();
    ztSelectWSConnection(NULL);
    EXPECT_EQ(ztCurXDisplay, nullptr);
    EXPECT_TRUE(_ztGfxTypeUndetermined());
    ztSelectWSConnection(d);
}

TEST(GfxType, AnIPv4DisplayOnALocalAddressIsLocal)
{
    // The server is asked to listen on TCP, and -ac turns off its access control so that a
    // connection by address is let in.
    zttest::PrivateServer server("-screen 0 64x64x24 -listen tcp -ac");
    ASSERT_TRUE(server.ok());
    qvInit();
    std::string name = "127.0.0.1" + server.name();
    Display *d = XOpenDisplay(name.c_str());
    // A server built or set up without TCP says nothing about the address rule, so the test is
    // skipped and not failed.
    if (d == NULL)
        GTEST_SKIP() << "the private server does not listen on TCP";
    EXPECT_EQ(_ztIsLocalWSConnection(d), 1);
    XCloseDisplay(d);
}

// ---------------------------------------------------------------------
// queries

TEST(Queries, FeatureAnswersAndWrongFamilies)
{
    qvInit();
    int toks[] = {ZTQFTR_MULTISAMPLE, ZTQFTR_TEXTURE, 0};
    int a[2] = {-1, -1};
    // No window has been opened, so this query also has to bring about the detection that the next
    // lines rely on.
    EXPECT_EQ(ztMQueryFeature(toks, a), 8);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], (_ztCurGfxType.tex & ZTTEXT_FAST) ? 3 : 1);
    // No window remains current after the hidden one.
    EXPECT_EQ(ztGetCurWin(), nullptr);

    // T(b): absent, present, fast.
    struct TexCase {
        int tex, token, answer;
    } tex[] = {
        {0x4 | 0x1, ZTQFTR_DETAIL_TEXTURE, 3}, {0x4, ZTQFTR_DETAIL_TEXTURE, 1},
        {0x0, ZTQFTR_DETAIL_TEXTURE, 0},       {0x80 | 0x1, 0x801940, 3},
        {0x80, 0x801940, 1},                   {0x1, 0x801940, 0},
        {0x2000000, ZTQFTR_DEPTH_TEXTURE, 3},
    };
    for (const TexCase &c : tex) {
        // Sets the whole word, so each row stands alone. Bit 0x1 marks fast texturing: 0x4 | 0x1
        // answers 3, 0x4 alone 1, and 0x1 alone 0. The depth texture row answers 3 without it.
        _ztSetTexType(c.tex);
        int v = -1;
        EXPECT_EQ(ztQueryFeature(c.token, &v), 4);
        EXPECT_EQ(v, c.answer) << std::hex << c.tex << " " << c.token;
    }
    _ztSetGfxType(0);
    int v = -1;
    ztQueryFeature(0x800810, &v);
    EXPECT_EQ(v, 1) << "absent graphics bit 0x800 still answers 1";
    ztQueryFeature(0x800b10, &v);
    EXPECT_EQ(v, 3);
    _ztSetGfxType(0x10);
    ztQueryFeature(ZTQFTR_DECAL, &v);
    EXPECT_EQ(v, 1);

    NotifyCapture cap;
    struct Bad {
        // The leading digits name the family: 0x1 for window, 0x2 for system, 0x4 for settable
        // features and 0x8 for feature queries. A token of the right family with an unknown number
        // gets the other message.
        int token;
        const char *text;
    } bad[] = {
        {0x200310, "ztQueryFeature() - bad query token 0x200310. Cannot accept ZTQSYS_ queries; "
                   "use a ZTQFTR_ token."},
        {0x401150, "ztQueryFeature() - bad query token 0x401150. Cannot accept ZTFTR_ queries; "
                   "use a ZTQFTR_ token."},
        {0x100104, "ztQueryFeature() - bad query token 0x100104. Cannot accept ZTQWIN_ queries; "
                   "use a ZTQFTR_ token."},
        {0x800fff, "ztQueryFeature() - unknown query 0x800fff. Use a ZTQFTR_ token."},
    };
    for (const Bad &b : bad) {
        // A value no query here answers, to show that a refused token leaves the caller's variable
        // alone.
        int untouched = 42;
        // The size is returned even for a refused token, so it cannot be used to tell success.
        // ztQuerySys below returns 0 instead.
        EXPECT_EQ(ztQueryFeature(b.token, &untouched), 4);
        EXPECT_EQ(untouched, 42);
        EXPECT_TRUE(cap.has(b.text)) << b.text;
    }
    struct BadSet {
        int token;
        const char *text;
    } badSet[] = {
        {0x800410, "ztSetFeature() - bad query token 0x800410. Cannot accept ZTQFTR_ queries; "
                   "use a ZTFTR_ token."},
        {0x200101, "ztSetFeature() - bad query token 0x200101. Cannot accept ZTQSYS_ queries; "
                   "use a ZTFTR_ token."},
        {0x100101, "ztSetFeature() - bad query token 0x100101. Cannot accept ZTQWIN_ queries; "
                   "use a ZTFTR_ token."},
        {0x4fffff, "ztSetFeature() - unknown query 0x4fffff. Use a ZTFTR_ token."},
    };
    for (const BadSet &b : badSet) {
        // ztFeature reports its errors under the name ztSetFeature(), which is what the texts
        // above expect.
        ztFeature(b.token, 1);
        EXPECT_TRUE(cap.has(b.text)) << b.text;
    }
    struct BadSys {
        int token;
        const char *text;
    } badSys[] = {
        {0x800410, "ztQuerySys() - bad query token 0x800410. Cannot accept ZTQFTR_ queries; use "
                   "a ZTQSYS_ token."},
        {0x401150, "ztQuerySys() - bad query token 0x401150. Cannot accept ZTFTR_ queries; use "
                   "a ZTQSYS_ token."},
        {0x100101, "ztQuerySys() - bad query token 0x100101. Cannot accept ZTQWIN_ queries; use "
                   "a ZTQSYS_ token."},
        {0x2fffff, "ztQuerySys() - unknown query 0x2fffff. Use a ZTQSYS_ token."},
    };
    for (const BadSys &b : badSys) {
        int untouched = 42;
        EXPECT_EQ(ztQuerySys(b.token, &untouched), 0);
        EXPECT_EQ(untouched, 42);
        EXPECT_TRUE(cap.has(b.text)) << b.text;
    }
}

TEST(Queries, SystemAnswersMatchTheServer)
{
    qvInit();
    VisualTable vt;
    Display *d = ztGetCurWSConnection();
    int toks[] = {0x200101, ZTQSYS_LIB_RELEASE, ZTQSYS_SCREEN_COUNT, 0};
    int a[3] = {-1, -1, -1};
    EXPECT_EQ(ztMQuerySys(toks, a), 12);
    EXPECT_EQ(a[0], 2);
    // The release is cut, not rounded: 22.3 answers 22.
    EXPECT_EQ(a[1], (int)truncf(_ztCurGfxType.libRelease));
    std::string dpy = zttest::run("xdpyinfo 2>/dev/null");
    size_t at = dpy.find("number of screens:");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the label; atoi skips the blanks after it.
    EXPECT_EQ(a[2], atoi(dpy.c_str() + at + 18));

    int w = 0, h = 0;
    at = dpy.find("dimensions:");
    ASSERT_NE(at, std::string::npos);
    sscanf(dpy.c_str() + at + 11, "%dx%d", &w, &h);
    struct Case {
        int token, answer;
    } cases[] = {
        {ZTQSYS_SCREEN_WIDTH, w},
        {ZTQSYS_SCREEN_HEIGHT, h},
        {ZTQSYS_DEPTH_BITS, vt.maxDepth},
        {ZTQSYS_STENCIL_BITS, vt.maxStencil},
        {ZTQSYS_RED_BITS_SINGLE, vt.maxRedSingle},
        {ZTQSYS_RED_BITS_DOUBLE, vt.maxRedDouble},
        {ZTQSYS_INDEX_BITS_SINGLE, 0}, // no colour-index GL visual
        {ZTQSYS_DEPTH_MIN, 0},
        {ZTQSYS_DEPTH_MAX, 1},
        {ZTQSYS_MS_DEPTH_BITS, vt.msDepth},
        {ZTQSYS_MS_STENCIL_BITS, vt.msStencil},
        {ZTQSYS_FOG_BITS, 8},
        {ZTQSYS_GL_PRESENT, 1},
        {ZTQSYS_LOAD_ALIGN_S, 8},
        {ZTQSYS_LOAD_ALIGN_R, 1},
        {ZTQSYS_CLIPMAP_SIZE, 0}, // no clip maps here
        {ZTQSYS_CALLIG_BOARD, 0}, // no light-point board
        {ZTQSYS_CALLIG_BOARD + 9, 0},
        {ZTQSYS_SYS_VAL_34, 1},
    };
    for (const Case &c : cases) {
        // Reset for each token, so an answer left from the previous one cannot pass.
        int v = -1;
        EXPECT_EQ(ztQuerySys(c.token, &v), 4) << std::hex << c.token;
        EXPECT_EQ(v, c.answer) << std::hex << c.token;
    }
    // Guards against an empty table: if glxinfo gave nothing, the maxima would all be 0 and the
    // comparisons above would say little.
    EXPECT_GE(vt.maxDepth, 24);
    EXPECT_GT(vt.msDepth, 0) << "the server offers multisampled visuals";
    int stereo = -1;
    ztQueryFeature(ZTQFTR_STEREO, &stereo);
    EXPECT_EQ(stereo, vt.stereo ? 3 : 0);
    (void)d;
}

TEST(Queries, PerformanceTables)
{
    qvInit();
    // Its own address serves as a distinct non-null pointer; the test does not read through it.
    void *t = (void *)&t;
    // Not null at the start, so the null expected next must have been written by the query.
    void *got = (void *)1;
    EXPECT_EQ(ztQueryPerf(ZTQPERF_MACHINE_TABLE, &got), 0);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(ztPerf(ZTPERF_USER_TABLE, t), 0);
    ztQueryPerf(ZTPERF_USER_TABLE, &got);
    EXPECT_EQ(got, t);
    // The application's table becomes the active one at the next
    // determination.
    ztQueryPerf(ZTQPERF_ACTIVE_TABLE, &got);
    EXPECT_EQ(got, nullptr);
    // Makes the next query determine the record anew, which is when the table set above is taken
    // up.
    _ztResetGfxType();
    ztQueryPerf(ZTQPERF_ACTIVE_TABLE, &got);
    EXPECT_EQ(got, t);
    EXPECT_EQ(_ztTexSubloadCostTable, t);
    got = (void *)1;
    // 3 is no known performance query, and the destination must keep the value given to it.
    ztQueryPerf(3, &got);
    EXPECT_EQ(got, (void *)1);
}
