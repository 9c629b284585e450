// The DXF loader: the faces of an ASCII drawing as lit polygons. It draws
// 3DFACE, SOLID and TRACE entities, polyface and polygon meshes (POLYLINE
// with VERTEX records) and block references (INSERT, MINSERT arrays,
// nested blocks), each in the colour the drawing gives it: its own true
// colour or colour index, its layer's (BYLAYER) or its inserting
// entity's (BYBLOCK). Every other entity is counted and named in a
// Notice.
//
// A drawing is pairs of lines, a group code and its value. Each entity
// starts from the format's defaults; a face whose fourth corner is not
// given, or repeats its third, is a triangle. The file is read once:
// layers from the TABLES section, block definitions from the BLOCKS
// section (kept, and drawn where they are inserted: each polygon of a
// block at all the places its references put it, split into triangles
// once), and the ENTITIES section drawn as it is read. Faces show the
// side their corners run counter-clockwise about; a copy whose references
// mirror it (the determinant of its whole map negative) has its triangles
// turned, so that it shows the side its block shows. A line that is not a group code
// where one is due, or that is no line of text, refuses the file, and so
// does a binary drawing; a file that ends before its EOF group, wherever
// it ends, keeps what was read whole before the end, with a warning.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_dxf";
// How the first line of a binary drawing ends.
const char kBinary[] = "Binary DXF";
const size_t kCodeLine = 64;     // characters of a group-code line
const size_t kValueLine = 65536; // characters of a value line
const int kVerts = 2048;         // room of the working record at first
// Corners of one face drawn at most: a polyface face of more is left out
// whole (each face is split into triangles whole).
const long kMaxCorners = 65536;
const int kMaxDepth = 16;        // block references nested
// Triangles one load draws (the load's budget, shared with the loads
// around it); block references that would make more are left out whole,
// before any of their faces is made.
const long kMaxTris = ZTD_LOAD_TRIANGLES;

// The colour index palette: 0xRRGGBB of indices 0 to 255 (0 and 256 are
// BYBLOCK and BYLAYER, never looked up).
const unsigned int kPalette[256] = {
    0x000000, 0xff0000, 0xffff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff, 0xffffff,
    0x808080, 0xc0c0c0, 0xff0000, 0xff7f7f, 0xa50000, 0xa55252, 0x7f0000, 0x7f3f3f,
    0x4c0000, 0x4c2626, 0x260000, 0x261313, 0xff3f00, 0xff9f7f, 0xa52900, 0xa56752,
    0x7f1f00, 0x7f4f3f, 0x4c1300, 0x4c2f26, 0x260900, 0x261713, 0xff7f00, 0xffbf7f,
    0xa55200, 0xa57c52, 0x7f3f00, 0x7f5f3f, 0x4c2600, 0x4c3926, 0x261300, 0x261c13,
    0xffbf00, 0xffdf7f, 0xa57c00, 0xa59152, 0x7f5f00, 0x7f6f3f, 0x4c3900, 0x4c4226,
    0x261c00, 0x262113, 0xffff00, 0xffff7f, 0xa5a500, 0xa5a552, 0x7f7f00, 0x7f7f3f,
    0x4c4c00, 0x4c4c26, 0x262600, 0x262613, 0xbfff00, 0xdfff7f, 0x7ca500, 0x91a552,
    0x5f7f00, 0x6f7f3f, 0x394c00, 0x424c26, 0x1c2600, 0x212613, 0x7fff00, 0xbfff7f,
    0x52a500, 0x7ca552, 0x3f7f00, 0x5f7f3f, 0x264c00, 0x394c26, 0x132600, 0x1c2613,
    0x3fff00, 0x9fff7f, 0x29a500, 0x67a552, 0x1f7f00, 0x4f7f3f, 0x134c00, 0x2f4c26,
    0x092600, 0x172613, 0x00ff00, 0x7fff7f, 0x00a500, 0x52a552, 0x007f00, 0x3f7f3f,
    0x004c00, 0x264c26, 0x002600, 0x132613, 0x00ff3f, 0x7fff9f, 0x00a529, 0x52a567,
    0x007f1f, 0x3f7f4f, 0x004c13, 0x264c2f, 0x002609, 0x135817, 0x00ff7f, 0x7fffbf,
    0x00a552, 0x52a57c, 0x007f3f, 0x3f7f5f, 0x004c26, 0x264c39, 0x002613, 0x13581c,
    0x00ffbf, 0x7fffdf, 0x00a57c, 0x52a591, 0x007f5f, 0x3f7f6f, 0x004c39, 0x264c42,
    0x00261c, 0x135858, 0x00ffff, 0x7fffff, 0x00a5a5, 0x52a5a5, 0x007f7f, 0x3f7f7f,
    0x004c4c, 0x264c4c, 0x002626, 0x135858, 0x00bfff, 0x7fdfff, 0x007ca5, 0x5291a5,
    0x005f7f, 0x3f6f7f, 0x00394c, 0x26427e, 0x001c26, 0x135858, 0x007fff, 0x7fbfff,
    0x0052a5, 0x527ca5, 0x003f7f, 0x3f5f7f, 0x00264c, 0x26397e, 0x001326, 0x131c58,
    0x003fff, 0x7f9fff, 0x0029a5, 0x5267a5, 0x001f7f, 0x3f4f7f, 0x00134c, 0x262f7e,
    0x000926, 0x131758, 0x0000ff, 0x7f7fff, 0x0000a5, 0x5252a5, 0x00007f, 0x3f3f7f,
    0x00004c, 0x26267e, 0x000026, 0x131358, 0x3f00ff, 0x9f7fff, 0x2900a5, 0x6752a5,
    0x1f007f, 0x4f3f7f, 0x13004c, 0x2f267e, 0x090026, 0x171358, 0x7f00ff, 0xbf7fff,
    0x5200a5, 0x7c52a5, 0x3f007f, 0x5f3f7f, 0x26004c, 0x39267e, 0x130026, 0x1c1358,
    0xbf00ff, 0xdf7fff, 0x7c00a5, 0x9152a5, 0x5f007f, 0x6f3f7f, 0x39004c, 0x42264c,
    0x1c0026, 0x581358, 0xff00ff, 0xff7fff, 0xa500a5, 0xa552a5, 0x7f007f, 0x7f3f7f,
    0x4c004c, 0x4c264c, 0x260026, 0x581358, 0xff00bf, 0xff7fdf, 0xa5007c, 0xa55291,
    0x7f005f, 0x7f3f6f, 0x4c0039, 0x4c2642, 0x26001c, 0x581358, 0xff007f, 0xff7fbf,
    0xa50052, 0xa5527c, 0x7f003f, 0x7f3f5f, 0x4c0026, 0x4c2639, 0x260013, 0x58131c,
    0xff003f, 0xff7f9f, 0xa50029, 0xa55267, 0x7f001f, 0x7f3f4f, 0x4c0013, 0x4c262f,
    0x260009, 0x581317, 0x000000, 0x656565, 0x666666, 0x999999, 0xcccccc, 0xffffff,
};

const unsigned int kWhite = 0xffffff;
const double kPi = 3.14159265358979323846;

// Lines of a text file through a buffer, each at most `max` characters
// (a carriage return before the line end is dropped). A line is answered
// in place: it stays valid until the next call. The last line of a file
// that does not end in a line end is answered as kPart.
class Lines {
public:
    enum Result { kLine, kPart, kEnd, kBad };
    static const size_t kRoom = 1 << 17; // more than the longest line taken

    void start(FILE *f)
    {
        file_ = f;
        if (!buf_)
            buf_.reset(new char[kRoom]);
        pos_ = end_ = 0;
        eof_ = false;
        number_ = 0;
    }
    long number() const { return number_; }

    Result next(const char *&line, size_t &len, size_t max)
    {
        number_++;
        char *b = buf_.get();
        size_t scanned = pos_; // bytes of the line already looked at
        for (;;) {
            const char *nl = (const char *)memchr(b + scanned, '\n', end_ - scanned);
            const size_t upto = nl ? (size_t)(nl - b) : end_;
            if (memchr(b + scanned, '\0', upto - scanned) != NULL || upto - pos_ > max + 1)
                return kBad;
            if (nl != NULL || eof_) {
                if (!nl && upto == pos_)
                    return kEnd;
                line = b + pos_;
                len = upto - pos_;
                pos_ = nl ? upto + 1 : upto;
                if (len > 0 && line[len - 1] == '\r')
                    len--;
                return nl ? kLine : kPart;
            }
            // The line goes on past the bytes read: keep its start and
            // read more behind it.
            memmove(b, b + pos_, end_ - pos_);
            end_ -= pos_;
            scanned = end_;
            pos_ = 0;
            const size_t got = fread(b + end_, 1, kRoom - end_, file_);
            end_ += got;
            eof_ = got == 0;
        }
    }

private:
    FILE *file_ = NULL;
    std::unique_ptr<char[]> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    long number_ = 0;
};

std::string trimmed(const char *s, size_t n)
{
    size_t a = 0, b = n;
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        b--;
    return std::string(s + a, b - a);
}

std::string trimmed(const std::string &s) { return trimmed(s.data(), s.size()); }

// Layer and block names are compared without case.
std::string key(const std::string &s)
{
    std::string k = trimmed(s);
    for (char &c : k)
        c = (char)tolower((unsigned char)c);
    return k;
}

// A line in the reader's buffer.
struct Text {
    const char *p = "";
    size_t n = 0;
    std::string str() const { return std::string(p, n); }
};

// A whole integer between blanks, clamped to an int's range.
bool parseInt(Text t, long &out)
{
    size_t i = 0;
    while (i < t.n && (t.p[i] == ' ' || t.p[i] == '\t'))
        i++;
    const bool minus = i < t.n && t.p[i] == '-';
    if (i < t.n && (t.p[i] == '-' || t.p[i] == '+'))
        i++;
    const size_t first = i;
    long long v = 0;
    for (; i < t.n && t.p[i] >= '0' && t.p[i] <= '9'; i++)
        if (v <= INT_MAX)
            v = v * 10 + (t.p[i] - '0');
    if (i == first)
        return false;
    while (i < t.n && (t.p[i] == ' ' || t.p[i] == '\t'))
        i++;
    if (i != t.n)
        return false;
    v = minus ? -v : v;
    out = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (long)v;
    return true;
}

// A finite number at the start of the line.
bool parseDouble(Text t, double &out)
{
    char b[128];
    if (t.n >= sizeof b)
        return false;
    memcpy(b, t.p, t.n);
    b[t.n] = '\0';
    char *end;
    const double v = strtod(b, &end);
    if (end == b || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

typedef double V3[3];

// An affine map: w = m[.][0..2] p + m[.][3].
struct Xform {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    void apply(const double *p, double *w) const
    {
        for (int r = 0; r < 3; r++)
            w[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
    }
    // The determinant of the linear part: negative for a map that
    // mirrors.
    double det() const
    {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // This map after `inner`.
    Xform after(const Xform &inner) const
    {
        Xform o;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) {
                double v = c == 3 ? m[r][3] : 0.0;
                for (int k = 0; k < 3; k++)
                    v += m[r][k] * inner.m[k][c];
                o.m[r][c] = v;
            }
        return o;
    }
};

// The axes of an object coordinate system from its extrusion direction
// (the arbitrary-axis rule); a null direction is the world's z.
void ocsAxes(const double *extrusion, V3 ax, V3 ay, V3 az)
{
    const double n = sqrt(extrusion[0] * extrusion[0] + extrusion[1] * extrusion[1] +
                          extrusion[2] * extrusion[2]);
    if (!(n > 0) || !std::isfinite(n)) {
        ax[0] = 1, ax[1] = 0, ax[2] = 0;
        ay[0] = 0, ay[1] = 1, ay[2] = 0;
        az[0] = 0, az[1] = 0, az[2] = 1;
        return;
    }
    for (int i = 0; i < 3; i++)
        az[i] = extrusion[i] / n;
    const double limit = 1.0 / 64.0;
    // Ax = Wy x Az near the z axis, else Wz x Az.
    if (fabs(az[0]) < limit && fabs(az[1]) < limit)
        ax[0] = az[2], ax[1] = 0, ax[2] = -az[0];
    else
        ax[0] = -az[1], ax[1] = az[0], ax[2] = 0;
    const double l = sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (int i = 0; i < 3; i++)
        ax[i] /= l;
    ay[0] = az[1] * ax[2] - az[2] * ax[1];
    ay[1] = az[2] * ax[0] - az[0] * ax[2];
    ay[2] = az[0] * ax[1] - az[1] * ax[0];
}

enum Kind { kFace, kSolid, kTrace, kPolyline, kVertex, kSeqend, kInsert, kOther };

// How a polygon was split, kept to draw its moved copies.
struct DelSplit {
    void operator()(ztdSplit *s) const { ztdDelSplit(s); }
};
typedef std::unique_ptr<ztdSplit, DelSplit> Split;

// The colour properties of an entity: its layer (an index of the layer
// table), colour index (256 BYLAYER, 0 BYBLOCK) and true colour (-1
// none), and which of them its pairs gave.
struct Props {
    int layer = 0;
    int color = 256;
    long rgb = -1;
    bool hasLayer = false, hasColor = false, hasRgb = false;
};

// A VERTEX record of a mesh: its location, flags, face indices (codes
// 71 to 74) and colour properties.
struct Vertex {
    double p[3];
    long flags;
    long idx[4];
    Props props;
    long line; // of its name
};

// One entity as read: the pairs the drawn kinds use.
struct Entity {
    Kind kind = kOther;
    std::string name;  // the entity's kind as written
    std::string value; // code 2: a block, layer or section name
    Props props;
    bool paper = false;
    double p[4][3] = {};
    bool given[4] = {};
    double extrusion[3] = {0, 0, 1};
    long ints[6] = {}; // codes 70 to 75
    bool hasInt[6] = {};
    double scale[3] = {1, 1, 1}; // 41 to 43
    double spacing[2] = {};      // 44, 45
    double rotation = 0;         // 50, degrees
    int block = -1;              // INSERT: its block
    std::vector<Vertex> verts;   // POLYLINE: its VERTEX records
    double tris = 0;             // triangles it draws once
    long line = 0;               // of its name
    // A polyface mesh of a block: how each of its faces was split where
    // it was first drawn, by the faces' order.
    mutable std::vector<Split> splits;

    long get(int code, long dflt) const { return hasInt[code - 70] ? ints[code - 70] : dflt; }

    // The defaults of an entity of the given kind.
    void reset(Kind k, const std::string &kindName)
    {
        *this = Entity();
        kind = k;
        name = kindName;
    }
};

struct Layer {
    int color = 7;
    long rgb = -1;
};

// Kinds of entity not drawn, with their counts, in the order first met.
struct Skipped {
    std::vector<std::pair<std::string, long>> kinds;
    std::unordered_map<std::string, size_t> at; // each kind's place in kinds
    void clear()
    {
        kinds.clear();
        at.clear();
    }
};

struct Block {
    std::string name;
    bool defined = false, counted = false;
    double base[3] = {};
    std::vector<Entity> ents;
    Skipped skipped; // kinds not drawn
};

// A polygon of an entity, in the entity's coordinates, and its colour. A
// polyface face keeps the line of its first record, and whether it names
// a vertex outside its mesh; of one past kMaxCorners only the count is
// kept. Such faces are left out whole. A face of a block keeps its split
// where `split` says.
struct Polygon {
    std::vector<std::array<double, 3>> corners;
    long count = 0; // corners given
    bool bad = false;
    long line = 0;
    unsigned int rgb = 0;
    Split *split = NULL;
    void clear()
    {
        corners.clear();
        count = 0;
        bad = false;
        line = 0;
        split = NULL;
    }
    void add(const double *p)
    {
        if (++count <= kMaxCorners)
            corners.push_back({p[0], p[1], p[2]});
        else
            corners.clear();
    }
};

// A polyface mesh being drawn: its stored vertices so far, the polygon
// being collected and, in a block, where its faces' splits are kept and
// how many faces came before it.
struct FaceWalk {
    std::vector<std::array<double, 3>> stored;
    Polygon poly;
    std::vector<Split> *splits = NULL;
    size_t faces = 0;
};

// What a block reference passes to its block's entities.
struct Context {
    int depth = 0;          // block references above
    unsigned int rgb = kWhite; // BYBLOCK colour
    int layer = 0;          // what layer "0" stands for inside a block
};

struct Reader : ztplugin::Source {
    Lines lines;
    Text code, value;
    std::string name;
    int groupcode = 0;
    bool failed = false;
    // The file ended before its EOF group, after `lastLine` whole lines
    // (`closed`: just after a group 0 line); `empty`: it holds no byte.
    bool cut = false, closed = false, empty = false;
    long lastLine = 0;

    // Tables.
    std::vector<Layer> layers{Layer()};
    std::map<std::string, int> layerIndex{{"0", 0}};
    std::vector<Block> blocks;
    std::map<std::string, int> blockIndex;

    // Where the reading is.
    enum Section { kNone, kTables, kBlocks, kEntities, kOtherSection };
    Section section = kNone;
    bool sawEntities = false;
    int openBlock = -1;
    Entity cur;
    bool haveCur = false;
    Entity poly;    // the model's polyline being read
    bool inPoly = false;
    FaceWalk walk;  // the model's polyface mesh being drawn as it is read
    int blockPoly = -1; // index in the open block of its polyline being read

    // What was drawn and left out.
    long numTris = 0;
    bool full = false;
    long badFaces = 0, bigFaces = 0, undefinedRefs = 0, paperSpace = 0;
    long firstBad = 0, firstBig = 0; // the lines of the first such faces
    std::string firstUndefined;
    bool deepWarned = false;
    std::set<int> selfWarned;
    Skipped skipped;
    std::vector<int> stack; // blocks being drawn
    std::map<std::pair<int, int>, double> counts;
    std::vector<int> countStack;

    // ---- reading ----

    // The next pair: false at the end of what the file holds whole. A
    // last line without its line end is where the drawing was cut, a
    // group code or a value, and no fault of its own (but for a line that
    // cannot start a group code); a whole "EOF" value there ends the
    // drawing. `closed` tells that the pair cut was of group 0: the
    // entity before it is whole.
    bool pair()
    {
        const Lines::Result r = lines.next(code.p, code.n, kCodeLine);
        if (r == Lines::kEnd) {
            empty = lines.number() == 1;
            return false;
        }
        if (lines.number() == 1 && r != Lines::kBad) {
            // Some writers start the file with a byte-order mark.
            if (code.n >= 3 && memcmp(code.p, "\xEF\xBB\xBF", 3) == 0)
                code.p += 3, code.n -= 3;
            const std::string first = trimmed(code.p, code.n);
            const size_t n = sizeof kBinary - 1;
            if (first.size() >= n && first.compare(first.size() - n, n, kBinary) == 0) {
                fail("a binary drawing; only ASCII DXF is read");
                return false;
            }
        }
        if (r == Lines::kPart && codeStart(code))
            return false;
        long c;
        if (r == Lines::kBad || !parseInt(code, c) || c < 0) {
            fail("line %ld holds no group code");
            return false;
        }
        groupcode = (int)c;
        const Lines::Result v = lines.next(value.p, value.n, kValueLine);
        if (v == Lines::kBad) {
            fail("line %ld is no text line of at most 65536 characters");
            return false;
        }
        if (v == Lines::kLine ||
            (v == Lines::kPart && groupcode == 0 && trimmed(value.p, value.n) == "EOF"))
            return true;
        closed = groupcode == 0;
        return false;
    }

    // Whether a line may be the start of a group code: blanks, digits,
    // blanks.
    static bool codeStart(Text t)
    {
        size_t i = 0;
        while (i < t.n && (t.p[i] == ' ' || t.p[i] == '\t'))
            i++;
        while (i < t.n && t.p[i] >= '0' && t.p[i] <= '9')
            i++;
        while (i < t.n && (t.p[i] == ' ' || t.p[i] == '\t'))
            i++;
        return i == t.n;
    }

    void fail(const char *what)
    {
        char format[160];
        snprintf(format, sizeof format, "%%s: %%s: %s", what);
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, format, kEntry, fileName, lines.number());
        failed = true;
    }

    int layerOf(const std::string &name)
    {
        const std::string k = key(name);
        auto it = layerIndex.find(k);
        if (it != layerIndex.end())
            return it->second;
        layers.push_back(Layer());
        return layerIndex[k] = (int)layers.size() - 1;
    }

    int blockOf(const std::string &name)
    {
        const std::string k = key(name);
        auto it = blockIndex.find(k);
        if (it != blockIndex.end())
            return it->second;
        blocks.push_back(Block());
        blocks.back().name = trimmed(name);
        return blockIndex[k] = (int)blocks.size() - 1;
    }

    void set(Entity &e)
    {
        const int g = groupcode;
        double d;
        long i;
        if (g == 2) {
            e.value.assign(value.p, value.n);
        } else if (g == 8) {
            e.props.layer = layerOf(value.str());
            e.props.hasLayer = true;
        } else if ((g >= 10 && g <= 13) || (g >= 20 && g <= 23) || (g >= 30 && g <= 33)) {
            if (parseDouble(value, d)) {
                e.p[g % 10][g / 10 - 1] = d;
                e.given[g % 10] = true;
            }
        } else if (g >= 41 && g <= 43) {
            if (parseDouble(value, d))
                e.scale[g - 41] = d;
        } else if (g == 44 || g == 45) {
            if (parseDouble(value, d))
                e.spacing[g - 44] = d;
        } else if (g == 50) {
            if (parseDouble(value, d))
                e.rotation = d;
        } else if (g == 62) {
            if (parseInt(value, i)) {
                e.props.color = (int)i;
                e.props.hasColor = true;
            }
        } else if (g == 420) {
            if (parseInt(value, i)) {
                e.props.rgb = i & 0xffffff;
                e.props.hasRgb = true;
            }
        } else if (g == 67) {
            if (parseInt(value, i))
                e.paper = i == 1;
        } else if (g >= 70 && g <= 75) {
            if (parseInt(value, i)) {
                e.ints[g - 70] = i;
                e.hasInt[g - 70] = true;
            }
        } else if (g == 210 || g == 220 || g == 230) {
            if (parseDouble(value, d))
                e.extrusion[g / 10 - 21] = d;
        }
    }

    static Kind kindOf(const std::string &name)
    {
        static const struct {
            const char *name;
            Kind kind;
        } kinds[] = {{"3DFACE", kFace},   {"SOLID", kSolid},   {"TRACE", kTrace},
                     {"POLYLINE", kPolyline}, {"VERTEX", kVertex}, {"SEQEND", kSeqend},
                     {"INSERT", kInsert}};
        for (const auto &k : kinds)
            if (name == k.name)
                return k.kind;
        return kOther;
    }

    // Reads the whole file, drawing the model as it comes. An entity is
    // read whole once the group 0 line after it is read: in a file that
    // ends before its EOF group, the entity it ends in is left out (the
    // end of a polyline, of a block or of a section, which need no pairs
    // of their own, excepted), and so is the polyface face being
    // collected, unless the entity named last is none of the mesh's
    // records: the mesh has ended.
    void read()
    {
        bool ended = false;
        while (!failed && pair()) {
            if (groupcode != 0) {
                if (haveCur)
                    set(cur);
                continue;
            }
            finishEntity();
            name = trimmed(value.p, value.n);
            if (name == "EOF") {
                ended = true;
                break;
            }
            cur.reset(kindOf(name), name);
            cur.line = lines.number();
            haveCur = true;
        }
        if (failed)
            return;
        if (!ended) {
            cut = true;
            lastLine = lines.number() - 1;
            if (haveCur && !closed && cur.kind != kSeqend && cur.name != "ENDSEC" &&
                cur.name != "ENDBLK") {
                haveCur = false;
                if (cur.kind != kVertex)
                    endPolyline();
            }
        }
        finishEntity();
        endPolyline(cut);
    }

    static void skip(Skipped &into, const std::string &name, long n = 1)
    {
        const auto found = into.at.emplace(name, into.kinds.size());
        if (found.second)
            into.kinds.push_back({name, n});
        else
            into.kinds[found.first->second].second += n;
    }

    void finishEntity()
    {
        if (!haveCur)
            return;
        haveCur = false;
        Entity &e = cur;
        if (e.name == "SECTION") {
            const std::string s = trimmed(e.value);
            section = s == "TABLES" ? kTables : s == "BLOCKS" ? kBlocks : s == "ENTITIES" ? kEntities
                                                                                          : kOtherSection;
            sawEntities = sawEntities || section == kEntities;
            return;
        }
        if (e.name == "ENDSEC") {
            endPolyline();
            section = kNone;
            openBlock = -1;
            return;
        }
        if (section == kTables) {
            if (e.name == "LAYER" && !e.value.empty()) {
                Layer &l = layers[layerOf(e.value)];
                if (e.props.hasColor)
                    l.color = e.props.color;
                if (e.props.hasRgb)
                    l.rgb = e.props.rgb;
            }
        } else if (section == kBlocks) {
            if (e.name == "BLOCK") {
                endPolyline();
                openBlock = blockOf(e.value);
                Block &b = blocks[openBlock];
                // A second definition of a name replaces the first.
                b.defined = true;
                b.ents.clear();
                b.skipped.clear();
                memcpy(b.base, e.p[0], sizeof b.base);
            } else if (e.name == "ENDBLK") {
                endPolyline();
                openBlock = -1;
            } else if (openBlock >= 0) {
                place(e);
            }
        } else if (section == kEntities || (section == kNone && sawEntities)) {
            place(e);
        }
    }

    // An entity of the model or of the open block.
    void place(Entity &e)
    {
        const bool model = openBlock < 0;
        if (e.kind == kVertex) {
            Entity *p = model ? (inPoly ? &poly : NULL)
                              : (blockPoly >= 0 ? &blocks[openBlock].ents[blockPoly] : NULL);
            if (p != NULL) {
                Vertex v;
                memcpy(v.p, e.p[0], sizeof v.p);
                v.line = e.line;
                v.flags = e.get(70, 0);
                for (int k = 0; k < 4; k++)
                    v.idx[k] = e.get(71 + k, 0);
                v.props = e.props;
                // The model's polyface meshes are drawn as they are read.
                if (p == &poly && isPolyface(poly))
                    polyfaceVertex(poly, v, walk, Places(), Context());
                else
                    p->verts.push_back(v);
            }
            return;
        }
        endPolyline();
        if (e.kind == kSeqend)
            return;
        if (model && e.paper) {
            paperSpace++;
            return;
        }
        if (e.kind == kInsert)
            e.block = blockOf(e.value);
        e.tris = trianglesOf(e);
        if (e.kind == kOther) {
            skip(model ? skipped : blocks[openBlock].skipped, e.name);
        } else if (e.kind == kPolyline) {
            if (model) {
                poly = std::move(e);
                inPoly = true;
                if (isPolyface(poly))
                    polyfaceStart(poly, walk, Context());
            } else {
                blocks[openBlock].ents.push_back(std::move(e));
                blockPoly = (int)blocks[openBlock].ents.size() - 1;
            }
        } else if (model) {
            draw(e, Places(), Context());
        } else {
            blocks[openBlock].ents.push_back(std::move(e));
        }
    }

    // The polyline being read is complete, or cut short by the end of the
    // file: then the polyface face being collected is left out.
    void endPolyline(bool cutShort = false)
    {
        if (inPoly) {
            inPoly = false;
            if (cutShort)
                walk.poly.clear();
            if (isPolyface(poly))
                polyfaceEnd(walk, Places());
            else if (isPolymesh(poly))
                draw(poly, Places(), Context());
            else
                skip(skipped, poly.name);
            poly.reset(kOther, "");
        }
        if (blockPoly >= 0 && openBlock >= 0) {
            Entity &p = blocks[openBlock].ents[blockPoly];
            p.tris = trianglesOf(p);
            if (!isMesh(p)) {
                skip(blocks[openBlock].skipped, p.name);
                blocks[openBlock].ents.erase(blocks[openBlock].ents.begin() + blockPoly);
            }
        }
        blockPoly = -1;
    }

    // ---- meshes ----

    static bool isPolyface(const Entity &p) { return (p.get(70, 0) & 8) == 0 && (p.get(70, 0) & 64); }
    static bool isPolymesh(const Entity &p)
    {
        return (p.get(70, 0) & 8) == 0 && (p.get(70, 0) & 16) && !(p.get(70, 0) & 64);
    }
    static bool isMesh(const Entity &p) { return isPolyface(p) || isPolymesh(p); }

    // A polyface VERTEX is a face record by its flags, or once the mesh's
    // stated vertex count has been stored.
    static bool isFaceRecord(const Vertex &v, size_t stored, long m)
    {
        return (v.flags & 192) == 128 || (m > 0 && stored >= (size_t)m);
    }

    // Whether a face record names a vertex outside the `stored` ones.
    static bool namesOutside(const Vertex &v, size_t stored)
    {
        for (long i : v.idx)
            if (i == INT_MIN || labs(i) > (long)stored)
                return true;
        return false;
    }

    // The triangles an entity draws once (block references: none of
    // their own).
    static double trianglesOf(const Entity &e)
    {
        switch (e.kind) {
        case kFace:
        case kSolid:
        case kTrace: {
            double c[4][3];
            return faceCorners(e, c) - 2;
        }
        case kPolyline:
            if (isPolyface(e)) {
                // Each face from its whole outline, the records that go on
                // with it included, as drawPolyface collects it; those left
                // out none.
                double t = 0;
                size_t stored = 0;
                long corners = 0; // of the face being collected
                bool bad = false;
                auto face = [&] {
                    return bad || corners > kMaxCorners || corners <= 2 ? 0 : corners - 2;
                };
                for (const Vertex &v : e.verts) {
                    if (!isFaceRecord(v, stored, e.get(71, 0))) {
                        stored++;
                        continue;
                    }
                    if (v.idx[0] != 0) {
                        t += face();
                        corners = 0;
                        bad = false;
                    }
                    if (namesOutside(v, stored)) {
                        bad = true;
                        continue;
                    }
                    for (long k : v.idx)
                        corners += k != 0;
                }
                return t + face();
            }
            if (isPolymesh(e)) {
                double t = 0;
                eachQuad(e, [&](const long long *) {
                    t += 2;
                    return true;
                });
                return t;
            }
            return 0;
        default:
            return 0;
        }
    }

    // ---- colours ----

    unsigned int layerColor(int layer) const
    {
        const Layer &l = layers[layer];
        if (l.rgb >= 0)
            return (unsigned int)l.rgb;
        const long c = labs((long)l.color); // negative: the layer is off
        return c >= 1 && c <= 255 ? kPalette[c] : kWhite;
    }

    // The layer an entity is on where it is drawn: layer "0" inside a
    // block stands for the inserting entity's.
    static int layerIn(const Props &p, const Context &ctx)
    {
        return p.layer == 0 && ctx.depth > 0 ? ctx.layer : p.layer;
    }

    unsigned int colorOf(const Props &p, const Context &ctx) const
    {
        if (p.rgb >= 0)
            return (unsigned int)p.rgb;
        if (p.color == 256)
            return layerColor(layerIn(p, ctx));
        if (p.color == 0)
            return ctx.depth > 0 ? ctx.rgb : kWhite;
        return p.color >= 1 && p.color <= 255 ? kPalette[p.color] : kWhite;
    }

    // ---- drawing ----

    // Where a block's entities are drawn: each copy of the reference, at
    // each place of the entities that hold the reference; the model is one
    // place.
    struct Places {
        const Places *outer = NULL; // NULL: the model
        const Entity *ref = NULL;
        const Block *block = NULL;
        long cols = 1, rows = 1;

        double count() const { return outer == NULL ? 1.0 : outer->count() * cols * rows; }

        // Calls f with the map of each place in turn, while it answers
        // true; answers whether it always did.
        bool each(const std::function<bool(const Xform &)> &f) const
        {
            if (outer == NULL)
                return f(Xform());
            return outer->each([&](const Xform &m) {
                for (long r = 0; r < rows; r++)
                    for (long c = 0; c < cols; c++)
                        if (!f(m.after(insertMap(*ref, *block, c, r))))
                            return false;
                return true;
            });
        }
    };

    // A count of things met once for every place.
    static long times(const Places &at) { return (long)std::min(at.count(), (double)LONG_MAX / 2); }

    void startPolygon()
    {
        geom->flags = 0;
        geom->numVerts = 0;
        geom->primtype = ZTD_POLYGON;
        geom->cbind = ZTD_PER_PRIM;
        geom->nbind = ZTD_OFF;
        geom->tbind = ZTD_OFF;
    }

    // The polygon at every place, mapped first by `local` when given. It
    // is split once: the builder's copy of the place before is moved to
    // the next; a block's face kept split is moved to each. Where the map
    // mirrors, the polygon's triangles are turned (its corners taken the
    // other way round), so that each copy shows the side its block's face
    // shows.
    void place(const Polygon &poly, const Xform *local, const Places &at)
    {
        const size_t n = poly.corners.size();
        // Nothing more once the budget is spent.
        if (n <= 2 || full)
            return;
        if ((int)n > geom->maxVerts && ztdResizeGeom(geom, (int)n) == NULL)
            return;
        bool split = false; // the builder's last polygon is this one
        at.each([&](const Xform &m) {
            const Xform to = local != NULL ? m.after(*local) : m;
            startPolygon();
            if (to.det() < 0)
                geom->flags |= ZTD_GEOM_TURNED;
            bool finite = true;
            for (const auto &c : poly.corners) {
                double w[3];
                to.apply(c.data(), w);
                ztVec3 &v = geom->coords[geom->numVerts++];
                for (int i = 0; i < 3; i++) {
                    v.vec[i] = (float)w[i];
                    finite = finite && std::isfinite(v.vec[i]);
                }
            }
            if (!finite)
                return true;
            if (ztdGetLoadTriangles() + (long long)(n - 2) > kMaxTris) {
                tooMany();
                return false;
            }
            float *c = geom->colors[0].vec;
            c[0] = (float)((poly.rgb >> 16) & 0xff) / 255.0f;
            c[1] = (float)((poly.rgb >> 8) & 0xff) / 255.0f;
            c[2] = (float)(poly.rgb & 0xff) / 255.0f;
            c[3] = 1.0f;
            if (poly.split != NULL && *poly.split) {
                ztdAddBldrGeomSplit(geom, poly.split->get());
            } else if (split && poly.split == NULL) {
                ztdAddBldrGeomCopy(geom);
            } else {
                ztdAddBldrGeom(geom, 1);
                if (poly.split != NULL)
                    poly.split->reset(ztdNewBldrSplit());
            }
            split = true;
            numTris += (long)n - 2;
            return true;
        });
    }

    void tooMany()
    {
        if (!full)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: %s: the drawing makes more than %ld triangles: the rest is left out",
                     kEntry, fileName, kMaxTris);
        full = true;
    }

    void draw(const Entity &e, const Places &at, const Context &ctx)
    {
        if (full)
            return;
        switch (e.kind) {
        case kFace:
        case kSolid:
        case kTrace:
            drawFace(e, at, ctx);
            break;
        case kPolyline:
            if (isPolyface(e))
                drawPolyface(e, at, ctx);
            else if (isPolymesh(e))
                drawPolymesh(e, at, ctx);
            break;
        case kInsert:
            drawInsert(e, at, ctx);
            break;
        default:
            break;
        }
    }

    // The corners of a 3DFACE, SOLID or TRACE in the order they are
    // drawn, and their count: a face given three corners, or whose fourth
    // repeats its third, is a triangle. Solids and traces store their
    // corners zig-zag.
    static int faceCorners(const Entity &e, double c[4][3])
    {
        memcpy(c, e.p, 4 * sizeof c[0]);
        if (!e.given[3] || (c[3][0] == c[2][0] && c[3][1] == c[2][1] && c[3][2] == c[2][2]))
            return 3;
        if (e.kind != kFace) {
            double t[3];
            memcpy(t, c[2], sizeof t);
            memcpy(c[2], c[3], sizeof t);
            memcpy(c[3], t, sizeof t);
        }
        return 4;
    }

    void drawFace(const Entity &e, const Places &at, const Context &ctx)
    {
        double c[4][3];
        const int n = faceCorners(e, c);
        Xform ocs;
        if (e.kind != kFace) {
            // Solids and traces lie in their object coordinate system.
            V3 ax, ay, az;
            ocsAxes(e.extrusion, ax, ay, az);
            for (int r = 0; r < 3; r++) {
                ocs.m[r][0] = ax[r];
                ocs.m[r][1] = ay[r];
                ocs.m[r][2] = az[r];
            }
        }
        Polygon poly;
        for (int i = 0; i < n; i++)
            poly.add(c[i]);
        poly.rgb = colorOf(e.props, ctx);
        place(poly, e.kind != kFace ? &ocs : NULL, at);
    }

    // A polygon mesh of M x N vertices, closed in M or N by flags 1 and
    // 32, as quadrilaterals.
    void drawPolymesh(const Entity &e, const Places &at, const Context &ctx)
    {
        Polygon quad;
        quad.rgb = colorOf(e.props, ctx);
        eachQuad(e, [&](const long long *idx) {
            quad.clear();
            for (int k = 0; k < 4; k++)
                quad.add(e.verts[(size_t)idx[k]].p);
            place(quad, NULL, at);
            return !full;
        });
    }

    // Calls f with the vertex numbers of each quadrilateral of a polygon
    // mesh that its vertices hold, while it answers true.
    template <class F> static void eachQuad(const Entity &e, F f)
    {
        const long mc = e.get(71, 0), nc = e.get(72, 0);
        const long long size = (long long)e.verts.size();
        if (mc < 1 || nc < 1)
            return;
        const long mr = mc - !(e.get(70, 0) & 1), nr = nc - !(e.get(70, 0) & 32);
        for (long i = 0; i < mr && (long long)i * nc < size; i++)
            for (long j = 0; j < nr && (long long)i * nc + j < size; j++) {
                const long long i1 = (i + 1) % mc, j1 = (j + 1) % nc;
                const long long idx[4] = {i * nc + j, i1 * nc + j, i1 * nc + j1, i * nc + j1};
                bool inside = true;
                for (long long k : idx)
                    inside = inside && k < size;
                if (inside && !f(idx))
                    return;
            }
    }

    // A polyface mesh: stored vertices, then face records naming them
    // (a negative number marks an invisible edge); a record whose first
    // index is 0 goes on with the polygon before. A record takes its own
    // layer and colour where it gives them, else the mesh's.
    void drawPolyface(const Entity &e, const Places &at, const Context &ctx)
    {
        FaceWalk w;
        polyfaceStart(e, w, ctx);
        if (ctx.depth > 0) // a block's, drawn again for each reference
            w.splits = &e.splits;
        for (const Vertex &v : e.verts) {
            if (full)
                return;
            polyfaceVertex(e, v, w, at, ctx);
        }
        polyfaceEnd(w, at);
    }

    void polyfaceStart(const Entity &e, FaceWalk &w, const Context &ctx)
    {
        w.stored.clear();
        w.poly.clear();
        w.poly.rgb = colorOf(e.props, ctx);
    }

    void polyfaceVertex(const Entity &e, const Vertex &v, FaceWalk &w, const Places &at,
                        const Context &ctx)
    {
        if (!isFaceRecord(v, w.stored.size(), e.get(71, 0))) {
            w.stored.push_back({v.p[0], v.p[1], v.p[2]});
            return;
        }
        const long *idx = v.idx;
        if (idx[0] != 0 || w.poly.line == 0) {
            finishFace(w, at);
            w.poly.clear();
            w.poly.line = v.line;
            Props p = e.props;
            if (v.props.hasLayer)
                p.layer = v.props.layer;
            if (v.props.hasColor) {
                p.color = v.props.color;
                p.rgb = -1; // its own colour, not the mesh's true colour
            }
            if (v.props.hasRgb)
                p.rgb = v.props.rgb;
            w.poly.rgb = colorOf(p, ctx);
        }
        if (namesOutside(v, w.stored.size())) {
            w.poly.bad = true;
            return;
        }
        for (int k = 0; k < 4; k++)
            if (idx[k] != 0)
                w.poly.add(w.stored[(size_t)labs(idx[k]) - 1].data());
    }

    // A polyface face is drawn whole, or left out whole (counted for the
    // warnings, with the line of the first).
    void finishFace(FaceWalk &w, const Places &at)
    {
        Polygon &face = w.poly;
        if (full || face.line == 0)
            return;
        if (w.splits != NULL) {
            if (w.splits->size() <= w.faces)
                w.splits->resize(w.faces + 1);
            face.split = &(*w.splits)[w.faces++];
        }
        if (face.bad) {
            if (badFaces == 0)
                firstBad = face.line;
            badFaces += times(at);
        } else if (face.count > kMaxCorners) {
            if (bigFaces == 0)
                firstBig = face.line;
            bigFaces += times(at);
        } else {
            place(face, NULL, at);
        }
    }

    void polyfaceEnd(FaceWalk &w, const Places &at)
    {
        finishFace(w, at);
        w.poly.clear();
        w.stored.clear();
    }

    // The copies of a block reference: MINSERT columns and rows, those at
    // one place (a spacing of 0) once.
    static void grid(const Entity &e, long &cols, long &rows)
    {
        cols = e.spacing[0] != 0 ? e.get(70, 1) : 1;
        rows = e.spacing[1] != 0 ? e.get(71, 1) : 1;
        cols = cols < 1 ? 1 : cols;
        rows = rows < 1 ? 1 : rows;
    }

    // The map of one copy of a block reference: the block's base point to
    // the insertion point, scaled, rotated about the extrusion and placed
    // in the reference's object coordinate system.
    static Xform insertMap(const Entity &e, const Block &b, long col, long row)
    {
        V3 ax, ay, az;
        ocsAxes(e.extrusion, ax, ay, az);
        const double a = e.rotation * kPi / 180.0, c = cos(a), s = sin(a);
        Xform x;
        for (int r = 0; r < 3; r++) {
            x.m[r][0] = e.scale[0] * (c * ax[r] + s * ay[r]);
            x.m[r][1] = e.scale[1] * (-s * ax[r] + c * ay[r]);
            x.m[r][2] = e.scale[2] * az[r];
        }
        const double ox = col * e.spacing[0], oy = row * e.spacing[1];
        const double at[3] = {e.p[0][0] + c * ox - s * oy, e.p[0][1] + s * ox + c * oy, e.p[0][2]};
        for (int r = 0; r < 3; r++)
            x.m[r][3] = at[0] * ax[r] + at[1] * ay[r] + at[2] * az[r] -
                        (x.m[r][0] * b.base[0] + x.m[r][1] * b.base[1] + x.m[r][2] * b.base[2]);
        return x;
    }

    // The triangles the block draws at a depth, references within it
    // included (an estimate where references loop: a loop draws nothing).
    double countBlock(int block, int depth)
    {
        auto it = counts.find({block, depth});
        if (it != counts.end())
            return it->second;
        double t = 0;
        countStack.push_back(block);
        for (const Entity &e : blocks[block].ents) {
            t += e.tris;
            if (e.kind != kInsert || depth + 1 > kMaxDepth || !blocks[e.block].defined)
                continue;
            bool loop = false;
            for (int b : countStack)
                loop = loop || b == e.block;
            if (loop)
                continue;
            long cols, rows;
            grid(e, cols, rows);
            t += (double)cols * (double)rows * countBlock(e.block, depth + 1);
            if (t > 1e300)
                t = 1e300;
        }
        countStack.pop_back();
        counts[{block, depth}] = t;
        return t;
    }

    // The reference at every place: its block's entities at every copy,
    // one entity after the other.
    void drawInsert(const Entity &e, const Places &at, const Context &ctx)
    {
        Block &b = blocks[e.block];
        if (!b.defined) {
            if (undefinedRefs == 0)
                firstUndefined = b.name;
            undefinedRefs += times(at);
            return;
        }
        if (ctx.depth + 1 > kMaxDepth) {
            if (!deepWarned)
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                         "%s: %s: blocks nested deeper than %d are left out", kEntry, fileName,
                         kMaxDepth);
            deepWarned = true;
            return;
        }
        for (int s : stack)
            if (s == e.block) {
                if (selfWarned.insert(e.block).second)
                    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                             "%s: %s: block \"%s\" refers to itself: the reference is left out",
                             kEntry, fileName, b.name.c_str());
                return;
            }
        const bool first = !b.counted;
        if (first) {
            b.counted = true;
            for (auto &s : b.skipped.kinds)
                skip(skipped, s.first, s.second);
        }
        const double each = countBlock(e.block, ctx.depth + 1);
        const Places one;
        Places copies;
        copies.outer = &at;
        copies.ref = &e;
        copies.block = &b;
        grid(e, copies.cols, copies.rows);
        if (each == 0) {
            // Nothing to draw in any copy: one walk names what its
            // references hold.
            if (!first)
                return;
            copies.outer = &one;
            copies.cols = copies.rows = 1;
        }
        if ((double)ztdGetLoadTriangles() + copies.count() * each > (double)kMaxTris) {
            tooMany();
            return;
        }
        Context inner;
        inner.depth = ctx.depth + 1;
        inner.layer = layerIn(e.props, ctx);
        inner.rgb = colorOf(e.props, ctx);
        stack.push_back(e.block);
        for (const Entity &be : b.ents)
            draw(be, copies, inner);
        stack.pop_back();
    }
};

} // namespace

static ztNode *loadDxf(const char *fileName)
{
    std::unique_ptr<Reader> r(new Reader);
    if (!r->open(kEntry, fileName, kVerts))
        return NULL;
    r->lines.start(r->file);
    ztplugin::litState();
    r->read();
    r->close();
    if (r->failed) {
        ztdResetBldrGeometry();
        return NULL;
    }
    // A file cut short keeps what was read whole before the cut; the one
    // warning says so (no "nothing to draw" after it).
    if (r->empty)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s: the file is empty", kEntry, fileName);
    else if (r->cut)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: the drawing ends early, after line %ld (no EOF group)", kEntry,
                 fileName, r->lastLine);
    if (r->undefinedRefs > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %ld references to undefined blocks are left out (the first to \"%s\")",
                 kEntry, fileName, r->undefinedRefs, r->firstUndefined.c_str());
    if (r->badFaces > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %ld polyface faces name vertices outside their mesh and are left out "
                 "(the first at line %ld)",
                 kEntry, fileName, r->badFaces, r->firstBad);
    if (r->bigFaces > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %ld polyface faces of more than %ld corners are left out (the first at "
                 "line %ld)",
                 kEntry, fileName, r->bigFaces, kMaxCorners, r->firstBig);
    for (const auto &s : r->skipped.kinds)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "%s: %s: %s not drawn: %ld", kEntry, fileName,
                 s.first.c_str(), s.second);
    if (r->paperSpace > 0)
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "%s: %s: paper-space entities not drawn: %ld",
                 kEntry, fileName, r->paperSpace);
    if (r->numTris == 0) {
        // A drawing past the budget, or cut short, has had its Warning.
        if (!r->full && !r->cut)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     r->sawEntities ? "%s: %s: nothing to draw: no faces, meshes or block "
                                      "references to them in its model"
                                    : "%s: %s: nothing to draw: no ENTITIES section",
                     kEntry, fileName);
        ztdResetBldrGeometry();
        return NULL;
    }
    const long numTris = r->numTris;
    r.reset();
    return ztplugin::finish(kEntry, fileName, {{"    Input triangles:    %8ld", numTris}});
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_dxf(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadDxf);
}
