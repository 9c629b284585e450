// The graphics-type record of the current display and its determination:
// extension scan, version parse, machine type, overrides, z range, the
// local-connection test.
#include <ztGfxType.h>
#include <ztModes.h>
#include <ztWindow.h>
#include <ztQuery.h>
#include <ztNotify.h>

#include "display/display.h"
#include "runtime/glext.h"
#include "runtime/envread.h"

#include <GL/gl.h>
#include <arpa/inet.h>
#include <climits>
#include <ctype.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Zeroes the whole record first, then sets the few fields whose start value is not zero. The -1 in
// gfx is the marker that _ztGfxTypeUndetermined tests, so a record starting here makes the first
// query run the determination.
_ztGfxType initialRecord()
{
    _ztGfxType r;
    memset(&r, 0, sizeof r);
    r.gfx = -1;
    r.glx = -1;
    r.glExt = -1;
    r.statsDepthBits = 15;
    r.reserved21 = 1;
    r.sysVal34 = 1;
    r.sysVal35 = 1;
    return r;
}

} // namespace

// The one record that the queries answer from. Its gfx word doubles as the state: -1 means
// undetermined, and one test of it covers the glx and tex words too.
_ztGfxType _ztCurGfxType = initialRecord();
// The application's settings, kept apart from the record so that they survive a reset and are laid
// over each new determination. A bit set in the Mod record is decided by the application, and the
// same bit in the Set record holds its value.
_ztGfxType _ztGfxTypeSet;
_ztGfxType _ztGfxTypeMod;
void *_ztTexSubloadCostTable = NULL;
void *_ztUserCostTable = NULL;

// The position in the list is the index: MESA stands at 23 and TNT2 at 27. An entry put in or
// taken out before them shifts the names.
char _ztMachString[ZTMACH_NUM][256] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "MESA", "FENWAR", "GEFORCE", "QUADRO", "TNT2",
    "", "", "", "",
};

namespace {

// Environment overrides, read once: -1 or below means not given.
bool envRead = false;
// Held in 64 bits so that a full 32-bit mask differs from "not given": 0xffffffff reads as
// 4294967295, which is above -1, while an int would turn it into -1.
long long envGfx = -1;
long long envTex = -1;

// An override variable in base-0 number syntax; -1 (not given) when it is
// unset, and, with a warning, when it is not a whole number.
long long envOverride(const char *name)
{
    long long v = -1;
    return qvEnvInteger(name, 0, LLONG_MIN, LLONG_MAX, &v) ? v : -1;
}

void readEnvOverrides()
{
    // The flag outlives _ztResetGfxType, so a change of the environment after the first
    // determination has no effect on a later one.
    if (envRead)
        return;
    envRead = true;
    envGfx = envOverride("ZTGFXTYPE");
    if (envGfx > -1)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Environment variable ZTGFXTYPE overriding to 0x%x\n",
                 (unsigned int)envGfx);
    envTex = envOverride("ZTTEXTYPE");
    if (envTex > -1)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Environment variable ZTTEXTYPE overriding to 0x%x\n",
                 (unsigned int)envTex);
}

// A 32-bit mask as the 64-bit words hold it.
int64_t wide(int mask) { return (int64_t)(int32_t)mask; }

const char *glString(GLenum which)
{
    // glGetString needs a current context, so without one the answer is NULL and callers take the
    // string as absent.
    if (glXGetCurrentContext() == NULL)
        return NULL;
    return (const char *)glGetString(which);
}

// Reads "major.minor" at s as two integers; the number of digits of the
// minor part goes to *minorDigits. Answers the characters read, 0 for none.
int readMajorMinor(const char *s, int *major, int *minor, int *minorDigits)
{
    const char *p = s;
    if (!isdigit((unsigned char)*p))
        return 0;
    long ma = 0;
    // Stops gathering once the value has six digits, which keeps it far from overflow. The loop
    // below skips the remaining digits: "1234567" gives 123456, yet all seven characters count as
    // read.
    while (isdigit((unsigned char)*p) && ma < 100000)
        ma = ma * 10 + (*p++ - '0');
    while (isdigit((unsigned char)*p))
        p++;
    long mi = 0;
    int digits = 0;
    // The point counts only with a digit behind it. "2." answers one character read, minor 0 and
    // no minor digits.
    if (*p == '.' && isdigit((unsigned char)p[1])) {
        p++;
        while (isdigit((unsigned char)*p)) {
            // Six digits enter the value, but the count and the pointer go on to the end of the
            // number. The count is what tells 1.05 (minor 5, two digits) from 1.5 (minor 5, one
            // digit).
            if (digits < 6)
                mi = mi * 10 + (*p - '0');
            digits++;
            p++;
        }
    }
    *major = (int)ma;
    *minor = (int)mi;
    *minorDigits = digits < 6 ? digits : 6;
    return (int)(p - s);
}

// Divides the minor part by ten once per digit, so leading zeros keep their weight: 1, 5 and 2
// digits give 1 + 0.05.
float asFloat(int major, int minor, int digits)
{
    float f = (float)minor;
    for (int i = 0; i < digits; i++)
        f /= 10.0f;
    return (float)major + f;
}

// The version in hundredths (1.2 -> 120, 1.05 -> 105), compared in
// integers.
int hundredths(int major, int minor, int digits)
{
    if (digits == 0)
        return major * 100;
    if (digits == 1)
        return major * 100 + minor * 10;
    // Digits past the second are cut off, not rounded: 1.239 arrives as minor 239 with three
    // digits, becomes 23, and the answer is 123.
    int m = minor;
    for (int i = 2; i < digits; i++)
        m /= 10;
    return major * 100 + m;
}

// Version step of the determination: parses GL_VERSION into the record
// and derives the version bits. Answers the version in hundredths.
int determineGfxRelease(_ztGfxType *rec)
{
    const char *v = glString(GL_VERSION);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "OpenGL Version String:  %s\n", v ? v : "");
    int ma = 0, mi = 0, md = 0;
    int h = 0;
    if (v && readMajorMinor(v, &ma, &mi, &md) > 0) {
        rec->glVersion = asFloat(ma, mi, md);
        h = hundredths(ma, mi, md);
        float rel = 0.0f;
        // Each keyword ends in a blank so that the digits follow it directly. "1.2 Mesa 3.1" gives
        // version 1.2 and release 3.1. A keyword without a number behind it is passed over, and
        // the next one is tried.
        static const char *const keywords[] = {"Mesa ", "Tamod ", "oruoskel "};
        for (const char *k : keywords) {
            const char *at = strstr(v, k);
            int rma, rmi, rmd;
            if (at && readMajorMinor(at + strlen(k), &rma, &rmi, &rmd) > 0) {
                rel = asFloat(rma, rmi, rmd);
                break;
            }
        }
        rec->libRelease = rel;
    } else {
        if (v)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "Unable to detect GL library type\n");
        // Here h stays 0, so none of the version steps below adds a bit.
        rec->glVersion = 0.0f;
        rec->libRelease = 0.0f;
    }
    // The thresholds are exclusive: 1.05 itself stays out, while 1.1, which is 110, passes.
    if (h > 105) {
        float factor = 0.0035f, units = 0.0015f;
        const char *f = getenv("ZT_ARB_POLYGON_OFFSET_FACTOR");
        const char *u = getenv("ZT_ARB_POLYGON_OFFSET_UNITS");
        // When the variable holds no number, sscanf stores nothing and the default stands.
        if (f)
            sscanf(f, "%f", &factor);
        if (u)
            sscanf(u, "%f", &units);
        _ztPolygonOffsetOGLglobals(factor, units);
        // Only the presence of the variable counts, not its value. With both force variables set,
        // the EXT choice holds, the feature bit stays out and a warning is given.
        bool forceExt = getenv("ZT_FORCE_EXT_POLYGON_OFFSET") != NULL;
        if (!forceExt)
            rec->gfx |= ZTGFX_POLYGON_OFFSET;
        if (forceExt && getenv("ZT_FORCE_ARB_POLYGON_OFFSET"))
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "Conflicting ZT_FORCE_???_POLYGON_OFFSET environment variables\n");
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "OpenGL Version %.2f\n", (double)rec->glVersion);
    if (h > 100) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "OpenGL Version > 1.0\n");
        rec->gfx |= 0x70;
        rec->tex |= 0x200432;
    }
    // 1.1 (110) and 1.15 (115) stop here, and 1.2 (120) is the first usual version to pass.
    if (h > 115) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "OpenGL Version > 1.15\n");
        // The widening extends the sign, so this sets bits 31 to 63 together. Callers that take
        // the word as an int see bit 31 alone.
        rec->gfx |= wide((int)0x80000000);
        rec->tex |= 0x20090000;
    }
    return h;
}

// The extension word's bit of the GL timer queries with time stamps.
const int64_t QV_EXT_TIMER_QUERY = 0x20000000;

// One row of the scan tables: word 5 sends the bit to the general extension word, and the other
// value sends it to the texture word.
struct ExtName {
    const char *name;
    int word; // 5 or 7
    int bit;
};

// These bits land in the same word as the word 5 rows of glNames and the timer query bit, so a new
// row needs a bit that neither table uses there.
const ExtName glxNames[] = {
    {"video_sync", 5, 0x10000},   {"video_resize", 5, 0x20000}, {"swap_control", 5, 0x40000},
    {"swap_group", 5, 0x80000},   {"pbuffer", 5, 0x100000},     {"quorbpipe", 5, 0x800000},
};

const ExtName glNames[] = {
    {"multisample", 5, 0x1},
    {"abgr", 5, 0x2},
    {"polygon_offset", 5, 0x4},
    {"blend_color", 5, 0x8},
    {"blend_subtract", 5, 0x10},
    {"blend_minmax", 5, 0x20},
    {"reference_plane", 5, 0x40},
    {"framezoom", 5, 0x80},
    {"fog_function", 5, 0x100},
    {"fog_offset", 5, 0x200},
    {"point_parameters", 5, 0x400},
    {"sprite", 5, 0x800},
    {"zeph_instrument1", 5, 0x2000},
    {"depth_texture", 5, 0x4000},
    {"calligraphic_fragment", 5, 0x8000},
    {"point_line_texgen", 5, 0x200000},
    {"interlace", 5, 0x400000},
    {"multitexture", 5, 0x1000000},
    {"fog_layers", 5, 0x2000000},
    {"fragment_lighting", 5, 0x4000000},
    {"fog_scale", 5, 0x8000000},
    {"separate_specular_color", 5, 0x10000000},
    {"detail_texture", 7, 0x1},
    {"sharpen_texture", 7, 0x2},
    {"texture_object", 7, 0x4},
    {"texture3D", 7, 0x8},
    {"texture4D", 7, 0x10},
    {"subtexture", 7, 0x40},
    {"texture", 7, 0x100},
    {"texture_filter4", 7, 0x200},
    {"texture_edge_clamp", 7, 0x400},
    {"clipmap", 7, 0x800},
    {"texture_lod", 7, 0x1000},
    {"texture_lod_bias", 7, 0x2000},
    {"texture_mipmap_anisotropic", 7, 0x4000},
    {"icc_texture", 7, 0x8000},
};

// Walks a blank-separated extension string; each name's part after its
// second underscore is matched whole against the table.
template <size_t N>
void walk(const char *s, const ExtName (&names)[N], const char *noFirst, const char *noSecond,
          int64_t *ext, int32_t *texExt)
{
    const char *p = s;
    while (*p) {
        while (*p == ' ')
            p++;
        if (*p == '\0')
            break;
        const char *end = p;
        while (*end && *end != ' ')
            end++;
        // The search is bounded by the end of this name, so an underscore of the next name is
        // never taken for one of this name.
        const char *u1 = (const char *)memchr(p, '_', (size_t)(end - p));
        // A name with fewer than two underscores ends the whole walk. Bits found before it stay
        // set, and names after it are not looked at.
        if (u1 == NULL) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "%s", noFirst);
            return;
        }
        const char *u2 = (const char *)memchr(u1 + 1, '_', (size_t)(end - u1 - 1));
        if (u2 == NULL) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "%s", noSecond);
            return;
        }
        // The prefix and vendor part drop out, so GL_ARB_multitexture and GL_EXT_multitexture set
        // the same bit.
        const char *rest = u2 + 1;
        size_t len = (size_t)(end - rest);
        // Lengths must agree, so "texture" does not match inside "texture3D". Names not in the
        // table are passed over silently.
        for (const ExtName &e : names)
            if (strlen(e.name) == len && memcmp(e.name, rest, len) == 0) {
                if (e.word == 5)
                    *ext |= e.bit;
                else
                    *texExt |= e.bit;
            }
        p = end;
    }
}

void getGLExtensions(Display *dsp, int screen, _ztGfxType *rec)
{
    determineGfxRelease(rec);
    const char *glxs = NULL;
    if (dsp) {
        // An index outside the display's screens falls back to the default screen. The
        // determination relies on this when it passes -1 for want of a window.
        if (screen < 0 || screen >= ScreenCount(dsp))
            screen = DefaultScreen(dsp);
        glxs = glXQueryExtensionsString(dsp, screen);
    }
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "GLX Extension List: %s\n", glxs ? glxs : "");
    const char *gls = glString(GL_EXTENSIONS);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "GL Extension List: %s\n", gls ? gls : "");
    _ztScanExtensions(glxs, gls, &rec->glExt, &rec->glTexExt);
}

// Clears the bits named by mod, then adds those of set: v 0x7, set 0x1 and mod 0x3 give 0x4 | 0x1
// = 0x5. Bits of set outside mod would get through as well, so the setters always mark in mod what
// they turn on in set.
int64_t applyOverride64(int64_t v, int64_t set, int64_t mod) { return (v & ~mod) | set; }
int32_t applyOverride32(int32_t v, int32_t set, int32_t mod) { return (v & ~mod) | set; }

// The words of `c` that the environment and the application's settings
// decide, from the values `src` holds.
void applyOverrides(_ztGfxType &c, const _ztGfxType &src)
{
    // An environment value replaces the whole word, and the application's settings for it are then
    // ignored. The other words below have no such variable.
    c.gfx = envGfx > -1 ? wide((int)envGfx)
                        : applyOverride64(src.gfx, _ztGfxTypeSet.gfx, _ztGfxTypeMod.gfx);
    c.tex = envTex > -1 ? wide((int)envTex)
                        : applyOverride64(src.tex, _ztGfxTypeSet.tex, _ztGfxTypeMod.tex);
    c.glx = applyOverride32(src.glx, _ztGfxTypeSet.glx, _ztGfxTypeMod.glx);
    c.localHwType =
        applyOverride32(src.localHwType, _ztGfxTypeSet.localHwType, _ztGfxTypeMod.localHwType);
    // The machine type is a number, not a mask, so it is replaced whole. Mod serves only as a flag
    // here, which lets an application force type 0 too.
    c.machType = _ztGfxTypeMod.machType ? _ztGfxTypeSet.machType : src.machType;
    // A record whose every graphics bit is set would read as undetermined.
    if (c.gfx == -1)
        c.gfx = (int64_t)0xffffffffLL;
}

} // namespace

extern "C" void _ztScanExtensions(const char *glxExt, const char *glExt, int64_t *extBits,
                                  int32_t *texExtBits)
{
    // Both strings add to the same two words, and either may be NULL. Having a GLX string at all
    // already sets bit 0.
    int64_t ext = glxExt ? 1 : 0;
    int32_t tex = 0;
    if (glxExt)
        walk(glxExt, glxNames, "Incorrectly formatted GLX extension string\n",
             "NULL GLX extension string\n", &ext, &tex);
    if (glExt)
        walk(glExt, glNames, "NULL GL extension string\n",
             "Incorrectly formatted GL extension string\n", &ext, &tex);
    // Time stamps of the graphics pipe: the timer queries that take
    // GL_TIMESTAMP (the EXT form of the name has only elapsed-time ones).
    if (qvHasExtension(glExt, "GL_ARB_timer_query"))
        ext |= QV_EXT_TIMER_QUERY;
    if (extBits)
        *extBits = ext;
    if (texExtBits)
        *texExtBits = tex;
}

extern "C" int _ztParseMachType(const char *r)
{
    if (r == NULL)
        return 0;
    // Compares prefixes without regard to case. The longer prefix that begins with "Mesa" has to
    // be tried before the plain "Mesa" further down, which would otherwise claim it.
    if (strncasecmp(r, "Mesa NVIDIA RIVA", 16) == 0 || strncasecmp(r, "RIVA TNT2", 9) == 0)
        return ZTMACH_TNT2;
    if (strncasecmp(r, "Fenwar", 6) == 0)
        return ZTMACH_FENWAR;
    if (strncasecmp(r, "GeForce", 7) == 0)
        return ZTMACH_GEFORCE;
    if (strncasecmp(r, "Quadro", 6) == 0)
        return ZTMACH_QUADRO;
    if (strncasecmp(r, "Mesa", 4) == 0)
        return ZTMACH_MESA;
    return 0;
}

extern "C" void _ztParseGLVersion(const char *version, float *glVersion, float *libRelease)
{
    // Parsed as the determination does, into a scratch record; no context
    // is needed.
    int ma = 0, mi = 0, md = 0;
    float v = 0.0f, rel = 0.0f;
    // The string must begin with a digit. "Mesa 3.1" by itself yields 0 for both results, as the
    // keywords are searched only after a leading version was read.
    if (version && readMajorMinor(version, &ma, &mi, &md) > 0) {
        v = asFloat(ma, mi, md);
        static const char *const keywords[] = {"Mesa ", "Tamod ", "oruoskel "};
        for (const char *k : keywords) {
            const char *at = strstr(version, k);
            int rma, rmi, rmd;
            if (at && readMajorMinor(at + strlen(k), &rma, &rmi, &rmd) > 0) {
                rel = asFloat(rma, rmi, rmd);
                break;
            }
        }
    }
    if (glVersion)
        *glVersion = v;
    if (libRelease)
        *libRelease = rel;
}

extern "C" int _ztGfxTypeUndetermined(void) { return _ztCurGfxType.gfx == -1; }

// Only the marker changes. The other fields keep their old values until the next query determines
// them anew, and the application's settings are then applied again.
extern "C" void _ztResetGfxType(void) { _ztCurGfxType.gfx = -1; }

// GLX on the display (none without a display), with the warning that
// there is none.
static bool glxSupport(Display *dsp)
{
    int ev, err;
    if (dsp && glXQueryExtension(dsp, &err, &ev))
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
             "ztGetGfxType: couldn't get GL extesion from X. No OpenGL/X support.");
    return false;
}

extern "C" int _ztGetGLXSupport(void *display)
{
    return glxSupport(display ? (Display *)display : ztGetCurWSConnection());
}

extern "C" int _ztGetLocalHwType(void) { return 0; }
extern "C" int _ztGetHwConfig(void) { return 0; }

extern "C" int _ztIsLocalWSConnection(void *display)
{
    Display *dsp = (Display *)display;
    if (dsp == NULL)
        return 0;
    // Large enough for an address of whatever family the connection uses; the family is read from
    // it afterwards.
    struct sockaddr_storage peer;
    socklen_t len = sizeof peer;
    memset(&peer, 0, sizeof peer);
    if (getpeername(ConnectionNumber(dsp), (struct sockaddr *)&peer, &len) != 0)
        return 0;
    // A Unix domain socket cannot leave the machine, so no address needs comparing.
    if (peer.ss_family == AF_UNIX)
        return 1;
    if (peer.ss_family == AF_INET) {
        struct in_addr addr = ((struct sockaddr_in *)&peer)->sin_addr;
        // Nothing is sent on this socket. It is only the handle that the interface query below
        // needs.
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0)
            return 0;
        struct ifreq reqs[16];
        struct ifconf ifc;
        // The length goes in as the size of the buffer and comes back as the bytes filled, from
        // which the entry count is worked out. There is room for 16 entries, and only those are
        // compared.
        ifc.ifc_len = sizeof reqs;
        ifc.ifc_req = reqs;
        int local = 0;
        if (ioctl(s, SIOCGIFCONF, &ifc) == 0) {
            int n = ifc.ifc_len / (int)sizeof(struct ifreq);
            for (int i = 0; i < n && i < 16; i++) {
                if (reqs[i].ifr_addr.sa_family != AF_INET)
                    continue;
                struct in_addr a = ((struct sockaddr_in *)&reqs[i].ifr_addr)->sin_addr;
                if (a.s_addr == addr.s_addr)
                    local = 1;
            }
        }
        ::close(s);
        return local;
    }
    // Other families, IPv6 among them, count as remote.
    ztNotify(ZT_NFY_INTERNAL_DEBUG, ZT_NFY_PRINTONLY, "Unknown family %d.  Assuming remote.\n",
             (int)peer.ss_family);
    return 0;
}

extern "C" float _ztGetTAMODRelease(void)
{
    static float release = 0.0f;
    // The value is kept after the first successful read. Zero means not read yet, so a failed
    // attempt is repeated on the next call. A release of "5.15.0" reads as 5.15.
    if (release <= 0.0f) {
        struct utsname u;
        if (uname(&u) == 0)
            sscanf(u.release, "%f", &release);
    }
    return release;
}

extern "C" float ztGetTAMODRelease(void) { return _ztGetTAMODRelease(); }

extern "C" void _ztCopyGfxType(_ztGfxType *dst, const _ztGfxType *src)
{
    if (dst == NULL || src == NULL || dst == src)
        return;
    *dst = *src;
    // The string belongs to a GL context that the copy may outlive, so the pointer is not handed
    // on.
    dst->renderer = NULL;
}

extern "C" void _ztGfxMachInfo(const _ztGfxType *rec)
{
    if (rec == NULL || rec == &_ztCurGfxType)
        return;
    // If the given record is undetermined, the current one becomes so too and the next query
    // determines it. The overrides are skipped in that case, since they would replace the -1
    // marker.
    _ztCurGfxType = *rec;
    // A window's copy may predate a setting (the GLX and machine-type
    // settings never reach it): the settings hold whichever window is
    // selected.
    if (!_ztGfxTypeUndetermined())
        applyOverrides(_ztCurGfxType, *rec);
}

// ---------------------------------------------------------------------
// determination

extern "C" int _ztGetGfxType(void)
{
    if (!_ztGfxTypeUndetermined())
        return (int)_ztCurGfxType.gfx;

    // The result is gathered here and stored in one assignment at the end, so code called
    // meanwhile sees the placeholder record and not a half-filled one.
    _ztGfxType local;
    memset(&local, 0, sizeof local);
    // No connection counts as no GLX.
    Display *dsp = ztGetCurWSConnection();
    bool glx = glxSupport(dsp);
    if (!glx)
        memset(&_ztCurGfxType, 0, sizeof _ztCurGfxType);
    // Anything called during determination sees a determined record
    // without features.
    _ztCurGfxType.gfx = 0;
    readEnvOverrides();

    ztWindow *win = NULL;
    ztWindow *hidden = NULL;
    if (glx) {
        // The GL strings need a context. A current window with a current context is used as it is;
        // otherwise a hidden window is opened, which this function must also end.
        if (ztCurWindow && glXGetCurrentContext())
            win = ztCurWindow;
        else
            win = hidden = qvQueryWindowBegin("_ztGetGfxType", false);
    }

    // machine type
    const char *renderer = glString(GL_RENDERER);
    local.renderer = renderer;
    // The variable stands in for the renderer string in the parse only. It thereby steers the
    // machine-specific adjustments below, while the record keeps the real string.
    const char *mt = getenv("ZTMACHTYPE");
    const char *named = mt ? mt : renderer;
    if (named) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "Machine Type: %s\n", named);
        local.machType = _ztParseMachType(named);
    }

    determineGfxRelease(&local);

    if (local.localHwType == 0)
        local.localHwType = _ztGetLocalHwType();
    local.fogBits = 8;
    local.loadAlign[0] = local.loadAlign[1] = 8;
    local.loadAlign[2] = 1;
    local.tex |= 0x400000;

    if (glx) {
        // A window may already hold scanned words. -1 means that it does not, and without a window
        // the same value leads to a fresh scan.
        local.glExt = win ? win->qv_getGLExt() : -1;
        local.glTexExt = win ? win->qv_getGLTexExt() : 0;
        if (local.glExt == -1) {
            local.glExt = 0;
            local.glTexExt = 0;
            getGLExtensions(dsp, win ? win->getScreen() : -1, &local);
        }
        // Settings on the extension words come before the feature bits are derived, so an
        // extension forced on or off carries through to its features.
        local.glExt = applyOverride64(local.glExt, _ztGfxTypeSet.glExt, _ztGfxTypeMod.glExt);
        local.glTexExt =
            applyOverride32(local.glTexExt, _ztGfxTypeSet.glTexExt, _ztGfxTypeMod.glTexExt);

        // From here the scan's bits, as given in glxNames and glNames, are translated into feature
        // bits. A change of a bit in those tables must be repeated here.
        int64_t e = local.glExt;
        int32_t te = local.glTexExt;
        int32_t g = 0;
        if (e & 0x10000)
            g |= ZTGLX_VIDEO_SYNC;
        if (e & 0x80000)
            g |= ZTGLX_SWAP_GROUP;
        if (e & 0x100000)
            g |= ZTGLX_PBUFFER;
        // The feature is dropped when the X server runs on another machine.
        if ((g & ZTGLX_VIDEO_SYNC) && !_ztIsLocalWSConnection(dsp))
            g &= ~ZTGLX_VIDEO_SYNC;
        local.glx = g;
        int64_t gf = 0;
        if (e & 0x100)
            gf |= ZTGFX_FOG_FUNCTION;
        // The polygon_offset extension grants the same three bits as a GL version above 1.0.
        if (e & 0x4)
            gf |= 0x70;
        if (e & 0x800000)
            gf |= ZTGFX_QUORBPIPE;
        if (e & 0x200000)
            gf |= ZTGFX_POINT_LINE_TEXGEN;
        if (e & 0x80)
            gf |= ZTGFX_FRAMEZOOM;
        if (e & 0x800)
            gf |= ZTGFX_SPRITE;
        if (e & 0x400)
            gf |= ZTGFX_POINT_PARAMETERS;
        if (e & 0x40)
            gf |= ZTGFX_REFERENCE_PLANE;
        // zeph_instrument1 brings both instrument bits, while the timer queries below bring only
        // the first.
        if (e & 0x2000)
            gf |= ZTGFX_INSTRUMENTS | ZTGFX_INSTRUMENTS2;
        if (e & QV_EXT_TIMER_QUERY)
            gf |= ZTGFX_INSTRUMENTS;
        if (e & 0x400000)
            gf |= ZTGFX_INTERLACE;
        local.gfx |= gf;
        int64_t tx = 0;
        if (te & 0x100)
            tx |= ZTTEXT_TEXTURE;
        if (te & 0x1)
            tx |= ZTTEXT_DETAIL;
        if (te & 0x2)
            tx |= ZTTEXT_SHARPEN;
        if (te & 0x4)
            tx |= 0x30;
        if (te & 0x40)
            tx |= ZTTEXT_SUBLOAD;
        if (te & 0x8)
            tx |= ZTTEXT_3D;
        if (te & 0x10)
            tx |= ZTTEXT_4D;
        if (te & 0x400)
            tx |= ZTTEXT_EDGE_CLAMP;
        if (te & 0x800)
            tx |= ZTTEXT_CLIPMAP;
        // depth_texture is listed under word 5, which is why this one texture feature is tested in
        // the general word.
        if (e & 0x4000)
            tx |= ZTTEXT_DEPTH;
        if (te & 0x1000)
            tx |= ZTTEXT_LOD_RANGE;
        if (te & 0x2000)
            tx |= ZTTEXT_LOD_BIAS;
        local.tex |= tx;
        // An unrecognised renderer that has texture_edge_clamp is treated as Mesa. This must
        // precede the switch so that it gets the Mesa adjustments.
        if ((te & 0x400) && local.machType == 0)
            local.machType = ZTMACH_MESA;
        local.gfx |= 0x802400;
        local.tex |= 0x10c40900;
        local.sysVal13 = 0;
        local.sysVal14 = local.sysVal15 = -1;
        local.sysVal34 = local.sysVal35 = 1;
        local.sysVal36 = local.sysVal37 = 0;

        // Runs after the feature bits are gathered because its cases also clear some. Video sync,
        // for one, is taken away again for TNT2, Mesa and Fenwar.
        switch (local.machType) {
        case ZTMACH_TNT2:
            local.tex |= ZTTEXT_FAST;
            /* fall through */
        case ZTMACH_MESA:
            local.statsDepthBits = 1;
            local.reserved21 = 0;
            local.glx &= ~(ZTGLX_VIDEO_CHANNELS | ZTGLX_VIDEO_SYNC);
            break;
        case ZTMACH_FENWAR:
            local.statsDepthBits = 0;
            local.reserved21 = 0;
            local.glx &= ~(ZTGLX_VIDEO_CHANNELS | ZTGLX_VIDEO_SYNC);
            // Takes back one of the two bits (0x30) that the texture_object extension grants.
            local.tex &= ~0x10;
            break;
        case ZTMACH_GEFORCE:
        case ZTMACH_QUADRO:
            local.statsDepthBits = 1;
            local.reserved21 = 0;
            local.tex |= ZTTEXT_FAST;
            local.glx &= ~ZTGLX_VIDEO_CHANNELS;
            break;
        default:
            break;
        }
        if ((local.machType == ZTMACH_MESA || local.machType == ZTMACH_GEFORCE ||
             local.machType == ZTMACH_QUADRO || local.machType == ZTMACH_TNT2) &&
            getenv("ZTNOTEXOBJ"))
            local.tex &= ~(int64_t)0x14;

        // Ended only now, because the strings and extension words above were read through its
        // context.
        if (hidden) {
            // The renderer string belongs to the hidden window's context.
            local.renderer = NULL;
            qvQueryWindowEnd(hidden);
        }
    }

    if (local.fogBits == 8) {
        local.fogExpScale = 5.5f;
        local.fogExp2Scale = 2.35f;
    }

    // Replaces the placeholder. The z range fields are still zero here, which makes _ztGetZRange
    // compute them when it is first asked without an open window.
    _ztCurGfxType = local;
    _ztTexSubloadCostTable = _ztUserCostTable ? _ztUserCostTable : local.costTable;

    // Comes last so that the settings win over the machine-specific adjustments. A machine type
    // set by the application therefore changes the reported type but not the bits chosen in the
    // switch.
    applyOverrides(_ztCurGfxType, local);
    return (int)_ztCurGfxType.gfx;
}

extern "C" int _ztGetGlxType(void)
{
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    return _ztCurGfxType.glx;
}

extern "C" int _ztGetTexType(void)
{
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    return (int)_ztCurGfxType.tex;
}

extern "C" void _ztGetGfxMachInfo(void *display, int screen, _ztGfxType *rec)
{
    if (rec == NULL)
        return;
    Display *dsp = display ? (Display *)display : ztGetCurWSConnection();
    rec->glExt = 0;
    rec->glTexExt = 0;
    getGLExtensions(dsp, screen, rec);
    if (_ztGfxTypeUndetermined())
        _ztGetGfxType();
    _ztCopyGfxType(rec, &_ztCurGfxType);
    // The copy above does not yet hold the fresh range, so it is computed and stored afterwards.
    // With an open current window the range is the window's own, otherwise the system's.
    _ztCalcZRange();
    int zmin = 0, zmax = 0;
    _ztGetZRange(&zmin, &zmax);
    rec->zMin = zmin;
    rec->zMax = zmax;
}

// ---------------------------------------------------------------------
// application settings

extern "C" void _ztSetGfxType(int t)
{
    // Claims the whole word: with every Mod bit set, nothing detected remains in it. A value other
    // than -1 also marks the record as determined, so no determination runs until a reset.
    _ztCurGfxType.gfx = wide(t);
    _ztGfxTypeSet.gfx = wide(t);
    _ztGfxTypeMod.gfx = -1;
    if (ztCurWindow)
        ztCurWindow->qv_setGfxType(t);
}

extern "C" void _ztSetTexType(int t)
{
    // Does not touch the marker in gfx. If a determination follows, it overwrites this word, and
    // the Set and Mod entries below bring the value back.
    _ztCurGfxType.tex = wide(t);
    _ztGfxTypeSet.tex = wide(t);
    _ztGfxTypeMod.tex = -1;
    if (ztCurWindow)
        ztCurWindow->qv_setTexType(t);
}

extern "C" void _ztSetLocalHwType(int t)
{
    _ztCurGfxType.localHwType = t;
    _ztGfxTypeSet.localHwType = t;
    _ztGfxTypeMod.localHwType = -1;
    if (ztCurWindow)
        ztCurWindow->qv_setLocalHwType(t);
}

extern "C" void _ztSetMachType(int t)
{
    _ztCurGfxType.machType = t;
    _ztGfxTypeSet.machType = t;
    _ztGfxTypeMod.machType = -1;
    if (ztCurWindow)
        ztCurWindow->qv_setMachType(t);
}

namespace {

// The mask may hold several bits. It is widened with its sign, so a mask with bit 31 also covers
// bits 32 to 63.
void setBit64(int64_t &w, int mask, int on)
{
    if (on)
        w |= wide(mask);
    else
        w &= ~wide(mask);
}

} // namespace

extern "C" void _ztSetGfxTypeBit(int mask, int on)
{
    // An undetermined record must be left alone: clearing bit 0 of the -1 marker would give -2,
    // which reads as determined. The setting is still recorded below and takes effect with the
    // determination.
    bool determined = !_ztGfxTypeUndetermined();
    if (determined)
        setBit64(_ztCurGfxType.gfx, mask, on);
    setBit64(_ztGfxTypeSet.gfx, mask, on);
    // Marked for clearing as well as for setting; without it a bit turned off here would come back
    // with the next determination.
    _ztGfxTypeMod.gfx |= wide(mask);
    if (determined && ztCurWindow)
        ztCurWindow->qv_setGfxType((int)_ztCurGfxType.gfx);
}

extern "C" void _ztSetTexTypeBit(int mask, int on)
{
    bool determined = !_ztGfxTypeUndetermined();
    if (determined)
        setBit64(_ztCurGfxType.tex, mask, on);
    setBit64(_ztGfxTypeSet.tex, mask, on);
    _ztGfxTypeMod.tex |= wide(mask);
    if (determined && ztCurWindow)
        ztCurWindow->qv_setTexType((int)_ztCurGfxType.tex);
}

extern "C" void _ztSetGlxTypeBit(int mask, int on)
{
    if (!_ztGfxTypeUndetermined()) {
        if (on)
            _ztCurGfxType.glx |= mask;
        else
            _ztCurGfxType.glx &= ~mask;
    }
    // Recorded whether or not the current record is determined, so that a later determination
    // applies it.
    if (on)
        _ztGfxTypeSet.glx |= mask;
    else
        _ztGfxTypeSet.glx &= ~mask;
    _ztGfxTypeMod.glx |= mask;
}

// ---------------------------------------------------------------------
// z range

namespace {

// The two tables run in parallel, and this one must stay in ascending order because the first
// entry that is large enough is taken.
const int depthBitsUpTo[] = {1, 15, 16, 20, 23, 24, 32};
const float depthBias[] = {0.00024f, 0.0004884f, 0.0002442f, 0.0002f,
                           0.0002f,  0.000001f,  0.00000006f};

} // namespace

extern "C" float _ztDepthBias(int bits)
{
    // 17 bits fall to the entry for 20 and give 0.0002, and 24 bits give 0.000001. Counts of 1 or
    // less, -1 included, take the first entry, and more than 32 gives 0.
    for (size_t i = 0; i < sizeof depthBitsUpTo / sizeof depthBitsUpTo[0]; i++)
        if (depthBitsUpTo[i] >= bits)
            return depthBias[i];
    return 0.0f;
}

extern "C" void _ztCalcZRange(void)
{
    int zmin = 0, zmax = 0, bits = -1;
    ztWindow *w = ztCurWindow && ztCurWindow->isOpen() ? ztCurWindow : NULL;
    if (w) {
        // The list ends with 0, and the values come back in the order of the tokens.
        static const int tokens[] = {ZTQWIN_DEPTH_MIN, ZTQWIN_DEPTH_MAX, ZTQWIN_DEPTH_SIZE, 0};
        int v[3] = {0, 0, -1};
        w->mQuery(tokens, v);
        zmin = v[0];
        zmax = v[1];
        bits = v[2];
        w->qv_setDisplaceBias(_ztDepthBias(bits));
    } else if (glXGetCurrentContext()) {
        GLint r[2] = {0, 0};
        glGetIntegerv(GL_DEPTH_RANGE, r);
        zmin = r[0];
        zmax = r[1];
    }
    static const int sys[] = {ZTQSYS_DEPTH_MIN, ZTQSYS_DEPTH_MAX, ZTQSYS_DEPTH_BITS, 0};
    int s[3] = {0, 1, 0};
    ztMQuerySys(sys, s);
    // Turns a negative size into its amount, -24 into 24, but leaves -1 as it is, the value that
    // stands for no known size.
    if (bits < -1)
        bits = -bits;
    if (w)
        w->qv_setZRange(zmin, zmax, bits);
    // The shared record takes the system's values, not those of the window, which keeps its own
    // range.
    _ztCurGfxType.zMin = s[0];
    _ztCurGfxType.zMax = s[1];
    _ztCurGfxType.zBits = s[2];
}

extern "C" void _ztGetZRange(int *zmin, int *zmax)
{
    ztWindow *w = ztCurWindow && ztCurWindow->isOpen() ? ztCurWindow : NULL;
    // An open window answers from the range stored in it. Nothing is computed here, so
    // _ztCalcZRange must have run for that window before.
    if (w) {
        w->qv_getZRange(zmin, zmax);
        return;
    }
    // A maximum of zero or less means that the range was not computed since the record was last
    // filled.
    if (_ztCurGfxType.zMax <= 0)
        _ztCalcZRange();
    if (zmin)
        *zmin = _ztCurGfxType.zMin;
    if (zmax)
        *zmax = _ztCurGfxType.zMax;
}
