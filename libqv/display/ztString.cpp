// Text strings: the text and its character size, layout with a font into
// a character list with positions, justification, the bound, flattening,
// drawing at once or into a display list, and intersection with segments.
#include <ztString.h>
#include <ztDispList.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztShims.h>

#include "geoset/dumpaddr.h"
#include "geoset/gsprivate.h"
#include "geoset/hitpool.h"
#include "runtime/classes.h"
#include "runtime/heldback.h"
#include "state/attrclass.h"

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>

// Turns a zero-terminated text into a list of glyph sets taken from a font, with one position per
// listed glyph, and draws or intersects that list. The setters that change the layout end in
// qv_update(), which drops flattened copies, rebuilds the glyph list, then the positions, then the
// bound. The glyph list, positions, matrix and flags are the shared state that drawing and
// intersection read. flatten() swaps the font's glyphs for copies with position and matrix worked
// into their coordinates, and the next layout goes back to the font's glyphs. The string's lock
// does not nest, so methods that take it are called after the caller's own scope has closed.
ztType *ztString::classType = NULL;

void ztString::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_STRING);
}

QV_CLASS_INIT(QV_CLASS_STRING, ztString::init)

namespace {

// The axis a new line moves along, and the axis it restarts besides the
// spacing axis, for each spacing axis.
const int newlineDir[3] = {2, 2, 0};
// With spacing axis 2, for example, a new line moves the pen along axis 0 and sets axes 2 and 1
// back to zero.
const int otherDir[3] = {1, 0, 1};

// Starting capacities; qv_updatePositions() replaces the position array when a text needs more
// than 12.
const int initialEntries = 4;
const int initialPositions = 12;

// Holds the string's lock for a scope.
class Locked {
public:
    // A second Locked on the same string inside this scope would spin forever, because
    // qv_setlock() waits for the lock word to be zero even when its own thread set it.
    explicit Locked(ztString *s) : s_(s) { s_->qv_setlock(); }
    ~Locked() { s_->qv_unsetlock(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    ztString *s_;
};

// Unit i of a text of `size`-byte characters, as a signed value.
int unitAt(const void *text, int size, size_t i)
{
    // memcpy lets wide units be read from a text pointer of any alignment. One-byte units are
    // signed, so byte 0xE9 reads as -23 and the layout skips it as a negative code.
    switch (size) {
    case 2: {
        int16_t v;
        memcpy(&v, (const char *)text + 2 * i, 2);
        return v;
    }
    case 4: {
        int32_t v;
        memcpy(&v, (const char *)text + 4 * i, 4);
        return v;
    }
    default:
        return ((const signed char *)text)[i];
    }
}

// Units before the zero unit.
size_t unitsOf(const void *text, int size)
{
    // The text must be non-null and end in a zero unit of the given size, since nothing else stops
    // the scan.
    size_t n = 0;
    while (unitAt(text, size, n) != 0)
        n++;
    return n;
}

// Comparing axis 0 is enough for boxes from makeEmpty(). A box of zero width is not empty, because
// its max equals its min.
bool isEmpty(const ztBox &b) { return b.max[0] < b.min[0]; }

// Empties a character list, letting go of the reference the string holds
// on each glyph it lists (a glyph the font has since replaced stays
// alive until then).
void releaseGlyphs(ztList *list)
{
    for (int e = 0; e < list->num; e++)
        ztMemory::unref(list->array[e]);
    list->reset();
}

void moveBox(ztBox &b, const ztVec3 &by)
{
    b.min += by;
    b.max += by;
}

// The comparison is exact, so a matrix that is off by a rounding error still counts as a
// transform.
bool isIdentity(const ztMatrix &m)
{
    static const ztMatrix ident(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m.equal(ident) != 0;
}

// n * (m^-1)^T: how normals follow points transformed by m.
ztMatrix normalMatrix(const ztMatrix &m)
{
    // For a matrix that doubles x, the inverse transpose halves x: normal (1, 1, 0) becomes (0.5,
    // 1, 0), which stays perpendicular to the stretched surface. Lengths change, so users of the
    // result normalize afterwards.
    ztMatrix inv, n;
    inv.invertAff(m);
    n.transpose(inv);
    return n;
}

/* ---------------- intersection ---------------- */

// How a character's geometry sits in the string's space: the same (a
// flattened string), moved by the character's position, or moved and then
// transformed by the string's matrix.
struct CharSpace {
    // The kind tells which fields hold values: pos for Shift, the three matrices for Matrix, none
    // for Same.
    enum Kind { Same, Shift, Matrix } kind = Same;
    ztVec3 pos;
    ztMatrix fwd;    // character space to string space
    ztMatrix inv;    // string space to character space
    ztMatrix normal; // normals, character space to string space

    void setShift(const ztVec3 &p)
    {
        kind = Shift;
        pos = p;
    }
    void setMatrix(const ztVec3 &p, const ztMatrix &m)
    {
        // The translation comes first and the string's matrix after it, so the matrix also scales
        // and turns the character's offset. qv_draw() and flatten() use the same order; if one
        // differed, hits would not match what is drawn.
        kind = Matrix;
        fwd.makeTrans(p[0], p[1], p[2]);
        fwd.postMult(m);
        inv.invertAff(fwd);
        normal.transpose(inv);
    }
    // The segment in character space; *scale gets how much longer it
    // is there.
    void toChar(const ztSeg &s, ztSeg &out, float *scale) const
    {
        // A shift changes the start alone. Under a matrix the direction is made unit length again
        // and the length scaled to match: with a string scaled by 2, the direction comes out 0.5
        // long, a length of 10 becomes 5, and *scale is 0.5, which isect() later divides by.
        out = s;
        *scale = 1.0f;
        if (kind == Shift) {
            out.pos -= pos;
        } else if (kind == Matrix) {
            out.pos.xformPt(s.pos, inv);
            out.dir.xformVec(s.dir, inv);
            float l = out.dir.length();
            // The finite test catches a matrix that could not be inverted usefully, where the
            // transformed direction may hold infinities or NaNs.
            if (l > 0.0f && isfinite(l)) {
                out.dir *= 1.0f / l;
                out.length = s.length * l;
                *scale = l;
            } else {
                out.length = 0.0f; // a collapsed string: nothing to hit
            }
        }
    }
    void pointToString(ztVec3 &p) const
    {
        if (kind == Shift)
            p += pos;
        else if (kind == Matrix)
            p.xformPt(p, fwd);
    }
    void normalToString(ztVec3 &n) const
    {
        // A shift leaves normals as they are; under a matrix they are normalized again because
        // scaling changes their length.
        if (kind == Matrix) {
            n.xformVec(n, normal);
            n.normalize();
        }
    }
};

// One string intersection: the copy of the caller's request that the
// character sets see (first, so that a hit's segment set leads back
// here), and what its discriminator needs.
struct StringIsect {
    ztSegSet segs;
    ztSegSet *caller;
    ztString *string;
    int charIndex;
    CharSpace space;
    // Clips made by one character are carried here to the next, so later characters are tested
    // against the shortened segment.
    ztSeg cur[ZT_MAX_SEGS]; // each segment in the string's space, as clipped so far
    uint32_t stopped;       // segments the discriminator stopped in this character
};
static_assert(std::is_standard_layout<StringIsect>::value,
              "a hit's segment set must lead back to its intersection");

// The discriminator of the character sets: the candidate is brought into
// the string's space and named by string and character before the
// caller's discriminator (or the default clip) judges it.
int judgeInString(ztHit *h)
{
    // The cast relies on segs being the first member of StringIsect, and it has to happen before
    // h->segSet is redirected to the caller's set below.
    StringIsect *q = reinterpret_cast<StringIsect *>(h->segSet);
    const CharSpace &sp = q->space;
    sp.pointToString(h->point);
    if (h->status & ZTHITF_NORMAL)
        sp.normalToString(h->normal);
    if (h->status & ZTHITF_VERTS)
        for (ztVec3 &v : h->triVerts)
            sp.pointToString(v);
    // The caller sees the segment in string space as it stood when this character began; isect()
    // updates cur after the character's test returns.
    if (h->segIndex >= 0 && h->segIndex < ZT_MAX_SEGS)
        h->seg = q->cur[h->segIndex];
    h->segSet = q->caller;
    h->string = q->string;
    h->charIndex = q->charIndex;
    ztSegSetDiscFunc disc = q->caller->discriminator;
    int answer = disc != NULL ? disc(h) : ZTDISC_CLIP_END;
    // The low four bits of the answer carry the action and the rest are flags, so they are masked
    // off before the comparison. The stop is noted here because a dropped segment could also have
    // just missed the character's box.
    if ((answer & 0xf) == ZTDISC_STOP && h->segIndex >= 0 && h->segIndex < ZT_MAX_SEGS)
        q->stopped |= 1u << h->segIndex;
    return answer;
}

/* ---------------- flattening ---------------- */

// Replaces attribute `attr` of g (a copy of a glyph) by a private array
// whose elements went through f. Elements past those the set references
// are zero.
template <typename F>
void privateList(ztGeoSet *g, int attr, F f)
{
    int bind = g->getAttrBind(attr);
    const float *src = (const float *)g->qv_getList(attr);
    if (bind == ZTGS_OFF || src == NULL)
        return;
    void *stored = NULL;
    unsigned short *index = NULL;
    g->getAttrLists(attr, &stored, &index);
    // The array has to reach the highest index in use as well as the reported count. With count 4
    // and hi 9, ten elements are allocated and all ten converted; with count 12 and hi 5, twelve
    // are allocated, six converted and the other six left zero. If hi stays -1, the count serves
    // for both.
    int lo = 0, hi = -1;
    int count = g->getAttrRange(attr, &lo, &hi);
    int used = hi >= 0 ? hi + 1 : count;
    int size = hi + 1 > count ? hi + 1 : count;
    if (size <= 0)
        return;
    float *dst = (float *)ztMemory::calloc((unsigned int)size, 3 * sizeof(float), g->getArena());
    if (dst == NULL)
        return;
    for (int i = 0; i < used; i++) {
        ztVec3 v(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
        f(v);
        memcpy(dst + 3 * i, &v, sizeof v);
    }
    // Binding and index list stay as they were, so indexed glyphs still pick the same elements
    // from the new array.
    g->setAttr(attr, bind, dst, index);
}

} // namespace

/* ---------------- construction ---------------- */

ztString::ztString()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    flags = ZTSTR_F_NO_STRING;
    // Four zero bytes form an empty text for each allowed character size, so the size can change
    // before a text is set.
    string = ztMemory::calloc(1, 4, getArena());
    charSize = 1;
    justify = ZTSTR_LEFT;
    matScale[0] = matScale[1] = matScale[2] = 1.0f;
    mat.makeIdent();
    font = NULL;
    charGSets = new (getArena()) ztList(ZTLIST_ELT_SIZE, initialEntries);
    positions = (ztVec3 *)ztMemory::calloc(initialPositions, sizeof(ztVec3), getArena());
    // A length of zero marks a failed allocation; users of positions compare against it before
    // indexing.
    positionsLen = positions != NULL ? initialPositions : 0;
    gstate = NULL;
    color[0] = color[1] = color[2] = color[3] = 1.0f;
    // The spacing scale, its unit direction and the axis must agree; these defaults match
    // setSpacingScale(1, 0, 0).
    spacingAxis = 0;
    spacingScale[0] = spacingDir[0] = 1.0f;
    spacingScale[1] = spacingScale[2] = spacingDir[1] = spacingDir[2] = 0.0f;
    bbox.makeEmpty();
    lock = 0;
    isectMask = 0xffffffffu;
}

void ztString::destroy()
{
    if (!qvDestructionHeld(this))
        ztObject::destroy();
}

ztString::~ztString()
{
    // This releases the flattened copies and empties the list, so the loop below finds entries
    // only when the string was not flattened.
    qv_unflatten();
    ztMemory::free(string);
    ztMemory::free(positions);
    // A glyph the font has replaced may be held by the string alone.
    if (charGSets != NULL) {
        for (int e = 0; e < charGSets->num; e++)
            ztMemory::unrefDelete(charGSets->array[e]);
        ztMemory::checkDelete(charGSets);
    }
    ztMemory::unrefDelete(gstate);
    ztMemory::unrefDelete(font);
}

/* ---------------- the lock ---------------- */

void ztString::qv_setlock()
{
    // test_and_set32 stores 1 and returns the previous value, so the loop ends for the one thread
    // that found zero; the others give up the processor between tries.
    while (test_and_set32(&lock, 1) != 0)
        orunap(0);
}

void ztString::qv_unsetlock() { lock = 0; }

/* ---------------- text ---------------- */

int ztString::qv_code(int i) const { return unitAt(string, charSize, (size_t)i); }

size_t ztString::qv_textBytes() const { return unitsOf(string, charSize) * (size_t)charSize; }

bool ztString::qv_textRoom(size_t n)
{
    // n counts bytes including the zero unit. The test uses the allocated size, so a shorter text
    // reuses the buffer and the buffer never shrinks.
    if (n <= ztMemory::getSize(string))
        return true;
    // This check has to precede the reallocation, which takes its size as an unsigned int.
    if (n > ZT_MEMORY_MAX_SIZE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztString::setString() Text of %zu bytes is too long.",
                 n);
        return false;
    }
    void *grown = ztMemory::realloc(string, (unsigned int)n);
    if (grown == NULL)
        return false;
    // The member is replaced only after success, so a failed growth keeps the old text.
    string = grown;
    return true;
}

int ztString::setString(const void *s)
{
    // The incoming text is measured in the current character size, so ZTSTR_CHAR_SIZE must be set
    // before passing wide text.
    size_t n = s != NULL ? unitsOf(s, charSize) * (size_t)charSize : 0;
    // Setting the same text again returns 0 without a new layout, so a flattened string stays
    // flattened. NULL and an empty text are different: going from one to the other changes
    // ZTSTR_F_NO_STRING and counts as a change.
    if (s == NULL ? (flags & ZTSTR_F_NO_STRING) != 0
                  : !(flags & ZTSTR_F_NO_STRING) && n == qv_textBytes() &&
                        memcmp(s, string, n) == 0)
        return 0;
    // Called before the lock is taken, because it takes the lock itself; qv_update() below waits
    // for the scope to end for the same reason.
    qv_unflatten();
    bool stored = true;
    {
        Locked held(this);
        if (s == NULL) {
            memset(string, 0, (size_t)charSize);
            flags |= ZTSTR_F_NO_STRING;
        } else if ((stored = qv_textRoom(n + (size_t)charSize))) {
            memcpy(string, s, n + (size_t)charSize);
            flags &= ~ZTSTR_F_NO_STRING;
        }
    }
    qv_update();
    return stored ? 1 : 0;
}

int ztString::getStringLength() const
{
    // Wider sizes count the zero unit too: a text of three characters gives 3 at size 1, but 4 at
    // size 2 or 4.
    int units = (int)unitsOf(string, charSize);
    return charSize == 1 ? units : units + 1;
}

void ztString::qv_setCharSize(int size)
{
    if (size == charSize)
        return;
    Locked held(this);
    // The bytes of the text stay; a zero unit of the new size follows them.
    size_t bytes = qv_textBytes();
    // Rounds the bytes up to whole new units and adds one zero unit. Going from size 1 to 2 with
    // "abc", 3 bytes need ((3 + 1) / 2 + 1) * 2 = 6, and bytes 3 to 5 are cleared.
    size_t need = ((bytes + (size_t)size - 1) / (size_t)size + 1) * (size_t)size;
    if (!qv_textRoom(need))
        return;
    memset((char *)string + bytes, 0, need - bytes);
    // Set last, since qv_textBytes() above must measure in the old size, and a failed growth must
    // leave size and text matching.
    charSize = size;
}

/* ---------------- modes and settings ---------------- */

void ztString::setMode(int mode, int value)
{
    // An unknown mode or a value out of range returns before qv_update(), leaving the string and
    // its layout untouched.
    switch (mode) {
    case ZTSTR_JUSTIFY:
        if (value < ZTSTR_LEFT || value > ZTSTR_RIGHT)
            return;
        justify = value;
        break;
    case ZTSTR_CHAR_SIZE:
        if (value != 1 && value != 2 && value != 4)
            return;
        qv_setCharSize(value);
        break;
    case ZTSTR_AUTO_SPACING:
        if (value)
            flags |= ZTSTR_F_AUTO_SPACING;
        else
            flags &= ~ZTSTR_F_AUTO_SPACING;
        break;
    default:
        return;
    }
    qv_update();
}

int ztString::getMode(int mode) const
{
    switch (mode) {
    case ZTSTR_JUSTIFY:
        return justify;
    case ZTSTR_CHAR_SIZE:
        return charSize;
    case ZTSTR_AUTO_SPACING:
        return (flags & ZTSTR_F_AUTO_SPACING) ? 1 : 0;
    default:
        return -1;
    }
}

void ztString::setFont(ztFont *f)
{
    // NULL is ignored, so a font once set can be replaced but not removed here.
    if (f == NULL)
        return;
    qv::gsHold(font, f);
    qv_update();
}

void ztString::setMat(const ztMatrix &m)
{
    mat = m;
    // With the flag clear, drawing, bound and intersection skip the matrix altogether.
    if (isIdentity(mat)) {
        flags &= ~ZTSTR_F_MATRIX;
        matScale[0] = matScale[1] = matScale[2] = 1.0f;
    } else {
        flags |= ZTSTR_F_MATRIX;
        // Points are row vectors, so row r is where axis r goes and its length is the scale along
        // that axis; a row (3, 4, 0) gives 5.
        for (int r = 0; r < 3; r++)
            matScale[r] = sqrtf(mat[r][0] * mat[r][0] + mat[r][1] * mat[r][1] +
                                mat[r][2] * mat[r][2]);
    }
    qv_update();
}

void ztString::setSpacingScale(float x, float y, float z)
{
    spacingScale[0] = x;
    spacingScale[1] = y;
    spacingScale[2] = z;
    // Scale (3, 0, 4) has length 5 and gives direction (0.6, 0, 0.8). A zero scale gives a zero
    // direction instead of dividing by zero.
    float len = sqrtf(x * x + y * y + z * z);
    for (int j = 0; j < 3; j++)
        spacingDir[j] = len > 0.0f ? spacingScale[j] / len : 0.0f;
    float ax = fabsf(x), ay = fabsf(y), az = fabsf(z);
    // The axis with the largest magnitude wins and a tie goes to the later one: (1, 1, 0) picks
    // axis 1, (1, 0, 1) picks axis 2, and so does (0, 0, 0).
    if (ax > ay && ax > az)
        spacingAxis = 0;
    else if (ay >= ax && ay > az)
        spacingAxis = 1;
    else
        spacingAxis = 2;
}

void ztString::getSpacingScale(float *x, float *y, float *z) const
{
    float *out[3] = {x, y, z};
    for (int i = 0; i < 3; i++)
        if (out[i])
            *out[i] = spacingScale[i];
}

void ztString::setColor(float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void ztString::getColor(float *r, float *g, float *b, float *a) const
{
    float *out[4] = {r, g, b, a};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = color[i];
}

void ztString::setGState(ztGeoState *gs) { qv::gsHold(gstate, gs); }

void ztString::setBBox(const ztBox *box)
{
    // The box holds until the next qv_calcBound(), which starts again from an empty one.
    if (box != NULL)
        bbox = *box;
}

void ztString::setIsectMask(unsigned int mask, int setMode, int bitOp)
{
    Locked held(this);
    // The mask is passed on to the listed sets only while they are the string's own copies.
    // Otherwise they are the font's glyphs, and changing them would affect other strings that use
    // the font.
    if ((setMode & (0x20 | ZTTRAV_IS_CACHE)) && (flags & ZTSTR_F_FLATTENED))
        for (int e = 0; e < qv_numEntries(); e++)
            ((ztGeoSet *)charGSets->array[e])->setIsectMask(mask, setMode, bitOp);
    if (setMode & ZTGS_ISECT_SET_MASK)
        qv::gsMaskOp(isectMask, mask, bitOp);
}

// The character list never has more entries than the text has
// characters, so its count bounds both.
ztGeoSet *ztString::getCharGSet(int i) const
{
    if (i < 0 || i >= qv_numEntries())
        return NULL;
    return (ztGeoSet *)charGSets->array[i];
}

const ztVec3 *ztString::getCharPos(int i) const
{
    // The extra test matters when the position array could not grow and is shorter than the
    // character list.
    if (i < 0 || i >= qv_numEntries() || i >= positionsLen)
        return NULL;
    return &positions[i];
}

/* ---------------- layout ---------------- */

void ztString::qv_update()
{
    // Without a font nothing is laid out; setFont() runs this again once there is one.
    if (font == NULL)
        return;
    qv_unflatten();
    {
        Locked held(this);
        if (charSize != 1 && charSize != 2 && charSize != 4) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztString::Invalid String Spacing");
            charSize = 1;
        }
        const int count = font->getMode(ZTFONT_NUM_CHARS);
        const int ret = font->getMode(ZTFONT_RETURN_CHAR);
        releaseGlyphs(charGSets);
        for (int i = 0, c; (c = qv_code(i)) != 0; i++) {
            // Skipped codes take no entry, so entry numbers differ from text indexes: in "a",
            // return, "b", the second character is entry 1 but text index 2.
            if (c < 0 || c >= count || c == ret)
                continue;
            ztGeoSet *g = font->getCharGSet(c);
            if (g == NULL)
                continue;
            const int before = charGSets->num;
            charGSets->add(g);
            // The reference is taken only if the list really grew, so that releasing one reference
            // per entry stays balanced.
            if (charGSets->num > before)
                g->ref();
        }
    }
    qv_updatePositions();
    qv_calcBound();
}

void ztString::qv_updatePositions()
{
    if (string == NULL || font == NULL)
        return;
    Locked held(this);
    const int n = qv_numEntries();
    if (n > positionsLen) {
        // The old positions need no copying because the walk below rewrites them. Allocating
        // before freeing keeps the old array usable if memory runs out.
        ztVec3 *grown = (ztVec3 *)ztMemory::calloc((unsigned int)n, sizeof(ztVec3), getArena());
        if (grown == NULL)
            return;
        ztMemory::free(positions);
        positions = grown;
        positionsLen = n;
    }
    const int count = font->getMode(ZTFONT_NUM_CHARS);
    const int ret = font->getMode(ZTFONT_RETURN_CHAR);
    const float *fbox = (const float *)font->getAttr(ZTFONT_BBOX);
    const int a = spacingAxis;
    const bool autoSpacing = (flags & ZTSTR_F_AUTO_SPACING) != 0;
    static const ztVec3 none(0, 0, 0);

    ztVec3 pen(0, 0, 0);
    ztBox line;
    line.makeEmpty();
    int first = 0, entry = 0;
    // This walk must skip the same codes as qv_update(), so that positions[e] belongs to entry e
    // of the character list.
    for (int i = 0, c; (c = qv_code(i)) != 0; i++) {
        if (c < 0)
            continue;
        if (c == ret) {
            int nd = newlineDir[a];
            // The font box holds its minimum in elements 0 to 2 and its maximum in 3 to 5. With
            // axis 0, direction 1 and z from -0.2 to 0.8, each return lowers the pen by 1.0; a
            // negative direction raises it.
            pen[nd] -= (fbox[3 + nd] - fbox[nd]) * spacingDir[a];
            pen[a] = 0.0f;
            pen[otherDir[a]] = 0.0f;
            // The finished line is justified before first and line are reset, as both describe the
            // entries to move.
            qv_justifyLine(&line, first, entry);
            first = entry;
            line.makeEmpty();
            continue;
        }
        if (c >= count)
            continue;
        ztGeoSet *g = font->getCharGSet(c);
        // A code without a glyph takes no entry but still advances the pen by its spacing below.
        if (g != NULL && entry < n) {
            positions[entry++] = pen;
            ztBox gb;
            g->getBound(&gb);
            // A glyph with an empty bound gets a position but does not widen the line, so it has
            // no effect on justification.
            if (!isEmpty(gb)) {
                moveBox(gb, pen);
                line.extendBy(&gb);
            }
        }
        const ztVec3 *sp = font->getCharSpacing(c);
        if (sp == NULL)
            sp = &none;
        for (int j = 0; j < 3; j++) {
            const float k = spacingScale[j];
            if (!autoSpacing) {
                pen[j] += k * (*sp)[j];
                continue;
            }
            const float s = (*sp)[j];
            const ztVec3 *chosen = sp;
            // When spacing and scale point opposite ways, the step has to make room for the next
            // glyph, which extends back towards the current one, so the next character's spacing
            // is used. At the end of a line or text the character's own spacing stays.
            if ((s >= 0.0f && k < 0.0f) || (s <= 0.0f && k > 0.0f)) {
                int next = qv_code(i + 1);
                if (next > 0 && next < count && next != ret && font->getCharSpacing(next))
                    chosen = font->getCharSpacing(next);
            }
            float v = (*chosen)[j];
            // Zero spacing falls back to the font box along this axis, then to its width. Stacking
            // downwards with scale (0, 0, -1), no z spacing and a box 1.0 high moves the pen by
            // -1.0 per character.
            if (v == 0.0f) {
                v = fbox[3 + j] - fbox[j];
                if (v == 0.0f)
                    v = fbox[3] - fbox[0];
            }
            pen[j] += v * k;
        }
    }
    // The last line has no return code after it, so it is justified here.
    qv_justifyLine(&line, first, entry);
}

void ztString::qv_justifyLine(const ztBox *lineBox, int first, int end)
{
    // A line without a bounded character has nothing to centre.
    if (justify == ZTSTR_LEFT || isEmpty(*lineBox))
        return;
    // For a line spanning 1 to 5, centring adds -3 and gives -2 to 2, while right justification
    // adds -5 and gives -4 to 0. The caller already holds the lock.
    const int a = spacingAxis;
    float by = justify == ZTSTR_CENTER ? -(lineBox->min[a] + lineBox->max[a]) * 0.5f
                                       : -lineBox->max[a];
    for (int e = first; e < end && e < positionsLen; e++)
        positions[e][a] += by;
}

void ztString::qv_calcBound()
{
    Locked held(this);
    bbox.makeEmpty();
    if (flags & ZTSTR_F_NO_STRING)
        return;
    const bool flat = (flags & ZTSTR_F_FLATTENED) != 0;
    for (int e = 0; e < qv_numEntries(); e++) {
        ztBox gb;
        ((ztGeoSet *)charGSets->array[e])->getBound(&gb);
        if (isEmpty(gb))
            continue;
        if (!flat && e < positionsLen)
            moveBox(gb, positions[e]);
        bbox.extendBy(&gb);
    }
    // The matrix is applied once to the whole box, so the result can be looser than the
    // transformed glyphs. An empty box is left alone, because transforming its inverted limits
    // would give a meaningless box.
    if ((flags & ZTSTR_F_MATRIX) && !isEmpty(bbox))
        bbox.xform(&bbox, mat);
}

/* ---------------- flattening ---------------- */

void ztString::flatten()
{
    // A flattened string already carries its positions and matrix.
    if (flags & ZTSTR_F_FLATTENED)
        return;
    {
        Locked held(this);
        const bool withMat = (flags & ZTSTR_F_MATRIX) != 0;
        const ztMatrix nm = normalMatrix(mat);
        for (int e = 0; e < qv_numEntries(); e++) {
            ztGeoSet *glyph = (ztGeoSet *)charGSets->array[e];
            ztGeoSet *g = new (glyph->getArena()) ztGeoSet();
            if (g == NULL)
                continue;
            g->copy(glyph);
            const ztVec3 pos = e < positionsLen ? positions[e] : ztVec3(0, 0, 0);
            // Position first, then matrix, as in drawing, so flattening does not move the text.
            privateList(g, ZTGS_COORD3, [&](ztVec3 &p) {
                p += pos;
                if (withMat)
                    p.xformPt(p, mat);
            });
            if (withMat)
                privateList(g, ZTGS_NORMAL3, [&](ztVec3 &n) {
                    n.xformVec(n, nm);
                    n.normalize();
                });
            // The copy's bound and triangle cache are its own, from the
            // moved coordinates (a bound flux is the glyph's).
            if (g->flags & ZTGS_F_BOUND_FLUX)
                g->setBoundFlux(NULL);
            g->setBound(NULL, 2);
            if (g->triCache != NULL) {
                g->qv_freeCache();
                g->qv_computeCache();
            }
            // The list's reference passes from the font's glyph to the copy, so a later release
            // still drops one reference per entry.
            g->ref();
            charGSets->array[e] = g;
            glyph->unref();
        }
        // The matrix is now in the coordinates, and leaving the flag set would apply it twice. mat
        // itself is kept so that qv_unflatten() can restore the flag.
        flags &= ~ZTSTR_F_MATRIX;
        flags |= ZTSTR_F_FLATTENED;
    }
    qv_calcBound();
}

// Leaves the character list empty, so a caller that goes on using the string has to run
// qv_update() to fill it from the font again.
void ztString::qv_unflatten()
{
    if (!(flags & ZTSTR_F_FLATTENED))
        return;
    Locked held(this);
    for (int e = 0; e < qv_numEntries(); e++)
        ztMemory::unrefDelete(charGSets->array[e]);
    charGSets->reset();
    flags &= ~ZTSTR_F_FLATTENED;
    // The matrix applies again to the font's glyphs.
    if (!isIdentity(mat))
        flags |= ZTSTR_F_MATRIX;
}

/* ---------------- drawing ---------------- */

void ztString::draw()
{
    // While a display list is open, only a pointer to this string is recorded, not its characters.
    if (ztCurDList != NULL)
        ztCurDList->qv_recordPointer(DL_DRAWSTRING, this);
    else
        qv_draw();
}

void ztString::qv_draw(ztGeoState *, ztDispList *dl)
{
    if (dl != NULL)
        dl->qv_recordPointer(DL_DRAWSTRING, this);
    else
        qv_draw();
}

void ztString::qv_draw()
{
    if (font == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztString::draw() No valid font for ztString %p.",
                 (void *)this);
        return;
    }
    Locked held(this);
    const bool flat = (flags & ZTSTR_F_FLATTENED) != 0;
    const bool withMat = (flags & ZTSTR_F_MATRIX) != 0;
    // A flattened string without a matrix changes no transform, so it needs no push and pop.
    const bool push = !flat || withMat;
    if (push)
        ztPushMatrix();
    if (withMat)
        ztMultMatrix(mat);
    // The font's state is applied after the string's, so it wins where both set the same thing.
    // The default state is used only when neither exists.
    if (gstate != NULL)
        gstate->apply();
    if (ztGeoState *fontState = (ztGeoState *)font->getAttr(ZTFONT_GSTATE))
        fontState->apply();
    else if (gstate == NULL && ztFont::defaultGState != NULL)
        ztFont::defaultGState->apply();
    glColor4fv(color);
    ztVec3 at(0, 0, 0);
    for (int e = 0; e < qv_numEntries(); e++) {
        if (!flat && e < positionsLen) {
            // Translations accumulate under the single push, so each one is the difference from
            // the last position: 0, 0.5 and 1.2 are reached by steps of 0, 0.5 and 0.7.
            ztVec3 by = positions[e] - at;
            ztTranslate(by[0], by[1], by[2]);
            at = positions[e];
        }
        ((ztGeoSet *)charGSets->array[e])->draw();
    }
    if (push)
        ztPopMatrix();
}

/* ---------------- intersection ---------------- */

int ztString::isect(ztSegSet *segs, ztHit **hits[])
{
    const int bothCulls = ZTSS_CULL_BACK | ZTSS_CULL_FRONT;
    // Nothing can be hit when the masks share no bit or when both faces are culled.
    if ((isectMask & segs->segIsectMask) == 0 || (segs->segMode & bothCulls) == bothCulls)
        return 0;
    int p;
    qv::hitPoolsFor(getArena(), &p);

    StringIsect q;
    q.segs = *segs;
    // The glyph sets call this wrapper in place of the caller's discriminator, which it calls in
    // turn once the hit is in string space.
    q.segs.discriminator = judgeInString;
    q.caller = segs;
    q.string = this;
    q.charIndex = -1;

    // The character sets see the copy; the records are the caller's.
    _qvIsectTrav trav;
    int slots = qv::startIsect(&trav, &q.segs, p, hits);
    uint32_t live = 0;
    // Slots without a hit record take no part; bit i of live stays set while segment i can still
    // be tested.
    for (int i = 0; i < slots; i++) {
        if (trav.curHits[i] != NULL) {
            q.cur[i] = segs->segments[i];
            live |= 1u << i;
        }
    }

    uint32_t noted = 0;
    {
        Locked held(this);
        const bool flat = (flags & ZTSTR_F_FLATTENED) != 0;
        const bool withMat = (flags & ZTSTR_F_MATRIX) != 0;
        ztSeg inChar[ZT_MAX_SEGS], before[ZT_MAX_SEGS];
        float scale[ZT_MAX_SEGS];
        for (int e = qv_numEntries() - 1; e >= 0 && live != 0; e--) {
            ztGeoSet *g = (ztGeoSet *)charGSets->array[e];
            const ztVec3 pos = e < positionsLen ? positions[e] : ztVec3(0, 0, 0);
            q.space = CharSpace();
            if (!flat && withMat)
                q.space.setMatrix(pos, mat);
            else if (!flat)
                q.space.setShift(pos);
            q.charIndex = e;
            q.stopped = 0;
            trav.numActive = 0;
            for (int k = 0; k < slots; k++) {
                if (!(live & (1u << k)))
                    continue;
                // Each character gets fresh copies, since testing may clip a segment or set its
                // pointer to NULL. before keeps the starting value so that a clip can be detected.
                q.space.toChar(q.cur[k], inChar[k], &scale[k]);
                before[k] = inChar[k];
                trav.curSegs[k] = &inChar[k];
                trav.numActive++;
            }
            int r = g->qv_isect(&trav);
            for (int k = 0; k < slots; k++) {
                if (!(live & (1u << k)))
                    continue;
                // A set lets go of a segment that misses its box, or that
                // the discriminator stopped: only the latter is done.
                const ztSeg *now = trav.curSegs[k];
                if (now == NULL) {
                    if (q.stopped & (1u << k))
                        live &= ~(1u << k);
                } else if (memcmp(now, &before[k], sizeof(ztSeg)) != 0) {
                    // Clipped: the same line, a new start or length.
                    ztVec3 start = now->pos;
                    q.space.pointToString(start);
                    // The direction is kept and only start and length are converted back, so
                    // repeated clips do not wear it down. A clipped length of 5 at scale 0.5
                    // becomes 10 in string space.
                    q.cur[k].pos = start;
                    q.cur[k].length = now->length / scale[k];
                }
                ztHit *rec = trav.curHits[k];
                if (rec->status & ZTHITF_HIT) {
                    // The record must name the caller's set, because the copy in q is gone once
                    // this method returns.
                    rec->segSet = segs;
                    rec->gset = g;
                    rec->string = this;
                    rec->charIndex = e;
                    // The hit bit is cleared so that the next character's result can be told from
                    // this one; noted remembers it, and the loop at the end sets it again.
                    rec->status &= ~ZTHITF_HIT;
                    noted |= 1u << k;
                }
            }
            if (r == 2)
                break;
        }
    }
    // Counts the segments that hit something, not the hits along them.
    int count = 0;
    for (int k = 0; k < slots; k++) {
        if (noted & (1u << k)) {
            trav.curHits[k]->status |= ZTHITF_HIT;
            count++;
        }
    }
    return count;
}

/* ---------------- object operations ---------------- */

int ztString::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztString *o = static_cast<const ztString *>(other);
    if ((r = qvIntOrder(charSize, o->charSize)) != 0)
        return r;
    // Texts are ordered by buffer address, not by content, so equal texts in separate buffers
    // compare as different.
    if (string != o->string)
        return (uintptr_t)string < (uintptr_t)o->string ? -1 : 1;
    if (flags != o->flags)
        return flags < o->flags ? -1 : 1;
    if ((r = qvIntOrder(justify, o->justify)) != 0)
        return r;
    if ((r = qvCompareFloats(spacingScale, o->spacingScale, 3)) != 0)
        return r;
    if ((r = qvCompareFloats(spacingDir, o->spacingDir, 3)) != 0)
        return r;
    // Two distinct strings never compare equal; 0 is returned only for a string compared with
    // itself.
    if (this != o)
        return (uintptr_t)this < (uintptr_t)o ? -1 : 1;
    return 0;
}

int ztString::copy(const ztMemory *src)
{
    int r = parentCopy(src, 1);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztString::copy() - unimplemented");
    return 0;
}

int ztString::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    const char *indent = "    ";
    fprintf(file, "%sString: %s {\n", prefix, qv::DumpAddr(this).text);
    // The text is printed as bytes, so wide text ends at its first zero byte.
    fprintf(file, "%s%sstring: \"%s\"\n", prefix, indent, (const char *)string);
    fprintf(file, "%s%sfont: %s\n", prefix, indent, qv::DumpAddr(font).text);
    fprintf(file, "%s} String: %s\n", prefix, qv::DumpAddr(this).text);
    fflush(file);
    return 0;
}
