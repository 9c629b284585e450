// ztGeoSet: construction, destruction, copy, compare and the setters and
// getters of primitives, attributes, draw modes, the geometry state, the
// highlight, the decal plane and the intersection mask.
#include <ztGeoSet.h>
#include <ztCycleBuffer.h>
#include <ztNotify.h>

#include "geoset/gsprivate.h"
#include "runtime/classes.h"
#include "runtime/heldback.h"
#include "state/attrclass.h"
#include "state/glnames.h"

#include <limits.h>
#include <tuple>
#include <string.h>

// Keeps the description of a drawable set of primitives and marks what was derived from it stale
// when it changes. Setters take counted references on the arrays and objects passed in and raise
// glStamp when something a compiled list is built from changes. They also mark the counts and a
// dynamic bound stale, then run qv_computeFlat or qv_computeIndex where a choice depends on the
// new value. The flags word is shared by nearly every method: it says whether glId is owned,
// whether gstate holds a pointer or an index, and whether boundFlux is held. Code that releases or
// replaces those fields must test the old bits before changing them.
ztType *ztGeoSet::classType = NULL;

using qv::gsHold;
using qv::gsIsHighlight;

void ztGeoSet::init()
{
    // Makes repeated calls harmless, since both the class registration and the constructor can
    // reach this method.
    if (classType != NULL)
        return;
    // The parent class is set up before this class asks for its own type.
    ztObject::init();
    classType = _qvClassType(QV_CLASS_GEO_SET);
}

QV_CLASS_INIT(QV_CLASS_GEO_SET, ztGeoSet::init)

extern "C" ztType *ztGetGSetClassType(void) { return ztGeoSet::getClassType(); }

namespace {

// Holder classes of a list, found from its memory.
enum Holder { plainArray, fluxHolder, fluxBuffer, cbufHolder, cbufCopy };

Holder holderOf(const void *p)
{
    // The tests below compare exact type pointers, so memory of a class derived from one of these
    // holders counts as a plain array.
    ztType *t = ztMemory::getType(p);
    if (t == NULL)
        return plainArray;
    if (t == ztFlux::getClassType())
        return fluxHolder;
    if (t == ztFluxMemory::getClassType())
        return fluxBuffer;
    if (t == ztCycleBuffer::getClassType())
        return cbufHolder;
    if (t == ztCycleMemory::getClassType())
        return cbufCopy;
    return plainArray;
}

// The public type of an internal wireframe type (others unchanged).
int publicType(int type)
{
    // Entries follow the numbering of the internal types from ZTGS_WF_TRIS on, so the order
    // matters. For example, ZTGS_WF_TRIS + 2 picks entry 2, ZTGS_TRISTRIPS.
    static const int publicOf[7] = {ZTGS_TRIS,  ZTGS_QUADS,   ZTGS_TRISTRIPS,    ZTGS_FLAT_TRISTRIPS,
                                    ZTGS_POLYS, ZTGS_TRIFANS, ZTGS_FLAT_TRIFANS};
    if (type >= ZTGS_WF_TRIS && type <= ZTGS_FLAT_WF_TRIFANS)
        return publicOf[type - ZTGS_WF_TRIS];
    return type;
}

const char *const rangeWarning = "ztGeoSet::%s() Primitive %d out of range: the set has %d.";

} // namespace

/* ---------------- construction, destruction ---------------- */

ztGeoSet::ztGeoSet()
{
    // A set built before this class is registered registers it here, but only once ztObject has a
    // type. Otherwise classType stays NULL and setType receives NULL.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    drawIndex = directIndex = objIndex = baseIndex = ZTGS_ERROR_DRAW_INDEX;
    vaIndex = 0;
    packedFormat = 0;
    drawBin = -1;
    drawOrder = 0xFFFFFFFFu;
    // The set starts without a GL id. While this bit is set, glId is just the placeholder -1 and
    // must not be given back.
    flags = ZTGS_F_NO_GLID;
    numPrims = 0;
    primType = ZTGS_POINTS;
    bindings = ZTGS_B_NON_INDEXED;
    colorList = normalList = texCoordList = coordList = NULL;
    colorIndex = normalIndex = texCoordIndex = coordIndex = NULL;
    primLengths = NULL;
    lineWidth = 0.0f;
    pointSize = 0.0f;
    gstate.ptr = NULL;
    packedAttrs = NULL;
    glStamp = 1;
    glId = -1;
    bbox.makeEmpty();
    boundFlux = NULL;
    isectMask = 0xFFFFFFFFu;
    triCache = NULL;
    triCacheCount = 0;
    numVerts = 0;
    numGLPrims = 0;
    hlight = NULL;
    decalPlane = NULL;
    // Comes last so that every field set above already has its starting value.
    qv_computeIndex();
}

extern "C" ztGeoSet *ztNewGSet(void *arena) { return new (arena) ztGeoSet; }

ztGeoSet::~ztGeoSet()
{
    // Only a set that was given an id has one to return. One that was never compiled skips both
    // calls.
    if (!(flags & ZTGS_F_NO_GLID)) {
        // The compiled list goes from every name space with the id.
        qvGLNames::giveBack(glId);
        qv::gsDelGLId(glId);
    }
    // These are the counted references that gsHold keeps for the set. Any new field held that way
    // has to be added here as well.
    void *held[] = {colorList, normalList, texCoordList, coordList, colorIndex, normalIndex,
                    texCoordIndex, coordIndex, primLengths, packedAttrs, decalPlane};
    for (void *p : held)
        ztMemory::unrefDelete(p);
    // In index mode gstate holds a number, not a reference, so there is nothing to release.
    if (!(flags & ZTGS_F_GSTATE_INDEX))
        ztMemory::unrefDelete(gstate.ptr);
    if (flags & ZTGS_F_BOUND_FLUX)
        ztMemory::unrefDelete(boundFlux);
    // hlight can also hold a marker value that is not an object. gsIsHighlight tells the two
    // apart, and only a real object is counted.
    if (gsIsHighlight(hlight))
        ztMemory::unrefDelete(hlight);
    qv_freeCache();
}

void ztGeoSet::destroy()
{
    // When qvDestructionHeld claims the object, the call returns without reaching the parent's
    // destroy and the set stays as it is.
    if (!qvDestructionHeld(this))
        ztObject::destroy();
}

/* ---------------- copy, compare ---------------- */

int ztGeoSet::copy(const ztMemory *srcMem)
{
    // Only a result of 2 goes on to copy the members of this class. Any other result is handed
    // back unchanged, with nothing below touched.
    int r = parentCopy(srcMem, 1);
    if (r != 2)
        return r;
    const ztGeoSet *src = static_cast<const ztGeoSet *>(srcMem);

    // The source's objects are referenced before this set's are released,
    // so a list both sets hold survives.
    gsHold(colorList, src->colorList);
    gsHold(normalList, src->normalList);
    gsHold(texCoordList, src->texCoordList);
    gsHold(coordList, src->coordList);
    gsHold(colorIndex, src->colorIndex);
    gsHold(normalIndex, src->normalIndex);
    gsHold(texCoordIndex, src->texCoordIndex);
    gsHold(coordIndex, src->coordIndex);
    gsHold(primLengths, src->primLengths);
    gsHold(packedAttrs, src->packedAttrs);

    // An index in the source is replaced by NULL here, so that a number is never counted as if it
    // were an object.
    ztGeoState *srcGState = (src->flags & ZTGS_F_GSTATE_INDEX) ? NULL : src->gstate.ptr;
    ztMemory::ref(srcGState);
    // This test and the one for boundFlux need this set's old flags, so both must run before flags
    // is overwritten further down.
    if (!(flags & ZTGS_F_GSTATE_INDEX))
        ztMemory::unref(gstate.ptr);
    gstate = src->gstate;

    // Without the bound-flux bit the source's pointer is not used, and the copy stores NULL
    // instead.
    ztFlux *srcFlux = (src->flags & ZTGS_F_BOUND_FLUX) ? src->boundFlux : NULL;
    ztMemory::ref(srcFlux);
    if (flags & ZTGS_F_BOUND_FLUX)
        ztMemory::unref(boundFlux);
    boundFlux = srcFlux;

    // The new highlight is referenced before the old one is released, because both sets may hold
    // the same object.
    if (gsIsHighlight(src->hlight))
        ztMemory::ref(src->hlight);
    if (gsIsHighlight(hlight))
        ztMemory::unref(hlight);
    hlight = src->hlight;

    drawIndex = src->drawIndex;
    directIndex = src->directIndex;
    objIndex = src->objIndex;
    baseIndex = src->baseIndex;
    vaIndex = src->vaIndex;
    // Every bit comes from the source except the no-id bit, which describes this set's own glId.
    // If the source is compiled and this set is not, the bit stays set and the source's id is not
    // taken over.
    flags = (src->flags & ~ZTGS_F_NO_GLID) | (flags & ZTGS_F_NO_GLID);
    numPrims = src->numPrims;
    primType = src->primType;
    bindings = src->bindings;
    lineWidth = src->lineWidth;
    pointSize = src->pointSize;
    drawBin = src->drawBin;
    drawOrder = src->drawOrder;
    packedFormat = src->packedFormat;
    bbox = src->bbox;
    isectMask = src->isectMask;

    qv_freeCache();
    // The triangle cache is duplicated rather than shared, so each set can free its own. If no
    // memory comes back, the copy simply has no cache.
    if (src->triCache != NULL) {
        qv_mallCache(src->triCacheCount);
        if (triCache != NULL)
            memcpy(triCache, src->triCache, (size_t)triCacheCount * sizeof(_ztTriCache));
    }
    numVerts = src->numVerts;
    numGLPrims = src->numGLPrims;

    // The compiled list is this set's own: rebuilt under a newer stamp,
    // and under a GL id of its own when the copy is to be compiled.
    glStamp++;
    // A set that already owned an id keeps it, and the raised stamp alone marks its list as out of
    // date.
    if ((flags & ZTGS_F_COMPILE) && (flags & ZTGS_F_NO_GLID)) {
        flags &= ~ZTGS_F_NO_GLID;
        glId = qv::gsNewGLId(&glStamp);
    }
    return 1;
}

namespace {

// Gives -1, 0 or 1. If either float is a NaN, both tests fail and the result is 0, so the values
// count as equal.
template <typename T>
int order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers the six box values in one run: 0 to 2 are min, 3 to 5 are max. For example, i = 4 reads
// max.vec[1], the largest y.
float boxCoord(const ztBox &b, int i) { return i < 3 ? b.min.vec[i] : b.max.vec[i - 3]; }

} // namespace

// The first difference found decides the result, so the order of the tests is the sort order.
// Arrays are compared by address and not by content: two sets with equal colours in separate
// arrays are different.
int ztGeoSet::compare(const ztMemory *otherMem) const
{
    int r = parentCompare(otherMem);
    if (r != 0)
        return r;
    const ztGeoSet *o = static_cast<const ztGeoSet *>(otherMem);
    if ((r = order((int)flags, (int)o->flags)) != 0 || (r = order(numPrims, o->numPrims)) != 0 ||
        (r = order(primType, o->primType)) != 0 || (r = order(bindings, o->bindings)) != 0)
        return r;
    const void *const mine[] = {colorList,  normalList,  texCoordList,  coordList,  colorIndex,
                                normalIndex, texCoordIndex, coordIndex, primLengths};
    const void *const theirs[] = {o->colorList,  o->normalList,    o->texCoordList,
                                  o->coordList,  o->colorIndex,    o->normalIndex,
                                  o->texCoordIndex, o->coordIndex, o->primLengths};
    for (size_t i = 0; i < sizeof(mine) / sizeof(mine[0]); i++)
        if ((r = order((uintptr_t)mine[i], (uintptr_t)theirs[i])) != 0)
            return r;
    if ((r = order(lineWidth, o->lineWidth)) != 0 || (r = order(pointSize, o->pointSize)) != 0 ||
        (r = order(drawBin, o->drawBin)) != 0 || (r = order(drawOrder, o->drawOrder)) != 0 ||
        (r = order((uintptr_t)packedAttrs, (uintptr_t)o->packedAttrs)) != 0 ||
        (r = order(packedFormat, o->packedFormat)) != 0)
        return r;
    // The flags are known to be equal by now, so both sets read the same member of gstate and an
    // index is never ordered against a pointer.
    intptr_t g = (flags & ZTGS_F_GSTATE_INDEX) ? gstate.index : (intptr_t)gstate.ptr;
    intptr_t og = (o->flags & ZTGS_F_GSTATE_INDEX) ? o->gstate.index : (intptr_t)o->gstate.ptr;
    if ((r = order(g, og)) != 0)
        return r;
    if (flags & ZTGS_F_BOUND_FLUX) {
        // A bound in a flux is told apart by its flux.
        if ((r = order((uintptr_t)boundFlux, (uintptr_t)o->boundFlux)) != 0)
            return r;
    } else if (flags & ZTGS_F_BOUND_VALID) {
        // min x, y, z, then max x, y, z
        for (int i = 0; i < 6; i++)
            if ((r = order(boxCoord(bbox, i), boxCoord(o->bbox, i))) != 0)
                return r;
    }
    // The masks are ordered as signed numbers, so the default 0xFFFFFFFF counts as -1 and comes
    // before a mask of 0.
    if ((r = order((int)isectMask, (int)o->isectMask)) != 0)
        return r;
    if (hlight == NULL)
        return o->hlight != NULL ? -1 : 0;
    // Two highlight objects compare themselves; the marker orders by
    // address (after none, before any object).
    if (gsIsHighlight(hlight) && gsIsHighlight(o->hlight))
        return ztMemory::compare((const void *)hlight, (const void *)o->hlight);
    if (gsIsHighlight(hlight) && o->hlight == NULL)
        return 1;
    return order((uintptr_t)hlight, (uintptr_t)o->hlight);
}

/* ---------------- primitives ---------------- */

// The counts are stale, and so is a dynamic bound.
void ztGeoSet::qv_boundChanged()
{
    // A static bound keeps its valid bit whatever changes in the geometry. Otherwise the box has
    // to be computed again before use.
    if (!(flags & ZTGS_F_STATIC_BOUND))
        flags &= ~ZTGS_F_BOUND_VALID;
}

// A compiled list is built again on its next draw after any change to
// what it draws: the primitives, their lengths and sizes, as well as the
// lists, bindings and modes.
void ztGeoSet::setNumPrims(int n)
{
    // Passing the same number leaves the compiled list alone, but the counts and the bound are
    // still marked stale below.
    if (n != numPrims)
        glStamp++;
    numPrims = n;
    flags |= ZTGS_F_COUNTS_DIRTY;
    qv_boundChanged();
}

void ztGeoSet::setPrimType(int type)
{
    // An unknown type leaves the set exactly as it was.
    if (type < 0 || type > ZTGS_LAST_PRIM_TYPE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::setPrimType() Unknown primitive type %d.",
                 type);
        return;
    }
    // Compares public types, because primType may hold an internal wireframe form. If it holds
    // ZTGS_WF_TRIS and ZTGS_TRIS is passed, the stamp does not move.
    if (type != getPrimType())
        glStamp++;
    primType = (unsigned short)type;
    // A flat type switches flat shading on. This step only ever sets the bit.
    if (qv::gsIsFlatType(type))
        flags |= ZTGS_F_FLAT;
    qv_computeFlat();
    qv_computeIndex();
    flags |= ZTGS_F_COUNTS_DIRTY;
    qv_boundChanged();
}

int ztGeoSet::getPrimType() const { return publicType(primType); }

void ztGeoSet::setPrimLengths(int *lengths)
{
    // The holder is checked before anything changes, so a refused array leaves the old lengths in
    // place.
    switch (holderOf(lengths)) {
    case cbufHolder:
    case cbufCopy:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setPrimLengths() ztCycleBuffer length arrays not yet supported.");
        return;
    case fluxHolder:
    case fluxBuffer:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setPrimLengths() ztFlux length arrays not yet supported.");
        return;
    default:
        break;
    }
    // Must come before gsHold, which replaces the pointer being compared. Only the address is
    // tested, so lengths edited in place do not raise the stamp here.
    if (lengths != primLengths)
        glStamp++;
    gsHold(primLengths, lengths);
    flags |= ZTGS_F_COUNTS_DIRTY;
    qv_boundChanged();
    qv_computeIndex();
}

// 1 when i names a primitive of the set; else the warning and 0.
int ztGeoSet::qv_checkStripIndex(const char *function, int i) const
{
    if (i >= 0 && i < numPrims)
        return 1;
    // setNumPrims accepts a negative count, and the message reports such a count as 0.
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, rangeWarning, function, i, numPrims > 0 ? numPrims : 0);
    return 0;
}

int ztGeoSet::getPrimLength(int i) const
{
    if (!qv_checkStripIndex("getPrimLength", i))
        return -1;
    if (primLengths == NULL)
        return 1;
    // A hidden primitive is stored with a negative length, so -5 is returned as 5. The wider type
    // lets INT_MIN be negated without overflow: it becomes 2147483648, which is then cut to
    // INT_MAX.
    long long n = primLengths[i];
    return (int)(n < 0 ? (-n > INT_MAX ? INT_MAX : -n) : n);
}

void ztGeoSet::hideStripPrim(int i)
{
    if (!qv_checkStripIndex("hideStripPrim", i) || primLengths == NULL)
        return;
    // Hiding flips the sign in the array itself, for example 12 to -12. A zero or already negative
    // length is left alone and the stamp stays put.
    if (primLengths[i] > 0) {
        primLengths[i] = -primLengths[i];
        glStamp++;
    }
}

void ztGeoSet::unhideStripPrim(int i)
{
    if (!qv_checkStripIndex("unhideStripPrim", i) || primLengths == NULL)
        return;
    if (primLengths[i] < 0) {
        // INT_MIN has no positive counterpart in an int, so it becomes INT_MAX, matching what
        // getPrimLength reports.
        primLengths[i] = primLengths[i] == INT_MIN ? INT_MAX : -primLengths[i];
        glStamp++;
    }
}

void ztGeoSet::setLineWidth(float w)
{
    if (!qvSameFloat(w, lineWidth))
        glStamp++;
    lineWidth = w;
}

void ztGeoSet::setPntSize(float s)
{
    if (!qvSameFloat(s, pointSize))
        glStamp++;
    pointSize = s;
}

int ztGeoSet::isStripPrimHidden(int i) const
{
    // An index out of range gives -1, which a plain truth test would take for hidden.
    if (!qv_checkStripIndex("isStripPrimHidden", i))
        return -1;
    return primLengths == NULL || primLengths[i] < 0;
}

/* ---------------- attributes ---------------- */

unsigned int ztGeoSet::qv_holderBits(int attr)
{
    switch (attr) {
    case ZTGS_COLOR4:
        return ZTGS_F_CBUF_COLOR | ZTGS_F_FLUX_COLOR;
    case ZTGS_NORMAL3:
        return ZTGS_F_CBUF_NORMAL | ZTGS_F_FLUX_NORMAL;
    case ZTGS_TEXCOORD2:
        return ZTGS_F_CBUF_TEXCOORD | ZTGS_F_FLUX_TEXCOORD;
    case ZTGS_COORD3:
        return ZTGS_F_CBUF_COORD | ZTGS_F_FLUX_COORD;
    case ZTGS_PACKED:
        return ZTGS_F_CBUF_PACKED | ZTGS_F_FLUX_PACKED;
    // Zero means the attribute has no holder bits. setAttr relies on this to recognise unknown
    // attributes, and ZTGS_TEXCOORD3 lands here too.
    default:
        return 0;
    }
}

// Every refusal comes before the first change, so a rejected call leaves the set untouched. After
// that the list is resolved to its holder, stored with its binding, and compared with the earlier
// state to decide whether the compiled list is stale.
void ztGeoSet::setAttr(int attr, int binding, void *list, unsigned short *indexList)
{
    switch (holderOf(indexList)) {
    case cbufHolder:
    case cbufCopy:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setAttr() ztCycleBuffer index lists not supported.");
        return;
    case fluxHolder:
    case fluxBuffer:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::setAttr() ztFlux index lists not supported.");
        return;
    default:
        break;
    }
    if (attr == ZTGS_TEXCOORD3 && (binding != ZTGS_PER_VERTEX || list != NULL)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setAttr - ZTGS_TEXCOORD3 is not generally supported. Per-vertex use "
                 "with vertex arrays is the only supported usage.");
        return;
    }
    unsigned int holders = qv_holderBits(attr);
    if (holders == 0 && attr != ZTGS_TEXCOORD3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::setAttr() Unrecognized ztGeoSet attribute type %d\n", attr);
        return;
    }

    // A flux buffer stands for its flux, a cycle-buffer copy for its
    // cycle buffer; either sets the attribute's holder bit.
    unsigned int held = 0;
    switch (holderOf(list)) {
    case fluxBuffer:
        list = ztFlux::getFlux(list);
        [[fallthrough]];
    case fluxHolder:
        // Picks one bit out of the attribute's pair: a flux passed for ZTGS_COLOR4 leaves just
        // ZTGS_F_FLUX_COLOR.
        held = holders & ZTGS_F_FLUX_HOLDERS;
        break;
    case cbufCopy:
        list = ztCycleBuffer::getCBuffer(list);
        [[fallthrough]];
    case cbufHolder:
        held = holders & ZTGS_F_CBUF_HOLDERS;
        break;
    default:
        break;
    }

    // What a compiled list is built from: when it changes, the list is
    // built again on the next draw.
    auto built = [this] {
        return std::make_tuple(colorList, normalList, texCoordList, coordList, colorIndex,
                               normalIndex, texCoordIndex, coordIndex, packedAttrs,
                               packedFormat, bindings);
    };
    // Has to be taken before the switch stores anything. It holds addresses and bindings, so new
    // values written into the same array do not show up as a change.
    const auto before = built();
    // Colour and normal bindings take two bits each, so higher bits are dropped: 5 would be stored
    // as 1. The old field is cleared before the new value goes in.
    unsigned int b = (unsigned int)binding & 3u;
    switch (attr) {
    case ZTGS_COLOR4:
        gsHold(colorList, list);
        gsHold(colorIndex, indexList);
        bindings = (unsigned short)((bindings & ~(3u << ZTGS_B_COLOR_SHIFT)) |
                                    (b << ZTGS_B_COLOR_SHIFT));
        break;
    case ZTGS_NORMAL3:
        gsHold(normalList, list);
        gsHold(normalIndex, indexList);
        bindings = (unsigned short)((bindings & ~(3u << ZTGS_B_NORMAL_SHIFT)) |
                                    (b << ZTGS_B_NORMAL_SHIFT));
        break;
    case ZTGS_TEXCOORD2:
        gsHold(texCoordList, list);
        gsHold(texCoordIndex, indexList);
        // Texture coordinates have a single bit, so any binding other than per-vertex is stored as
        // off.
        if (binding == ZTGS_PER_VERTEX)
            bindings |= ZTGS_B_TEXCOORD;
        else
            bindings &= (unsigned short)~ZTGS_B_TEXCOORD;
        break;
    case ZTGS_COORD3:
        gsHold(coordList, list);
        gsHold(coordIndex, indexList);
        qv_boundChanged();
        break;
    case ZTGS_PACKED:
        if (list == packedAttrs)
            return;
        gsHold(packedAttrs, list);
        packedFormat = (unsigned char)binding;
        break;
    case ZTGS_TEXCOORD3:
        // The texture coordinates come from the packed array; the
        // texture-coordinate list and its holder bits go.
        bindings |= ZTGS_B_TEXCOORD;
        gsHold(texCoordList, (void *)NULL);
        gsHold(texCoordIndex, indexList);
        // ZTGS_TEXCOORD3 has no holder bits of its own. Without this, a flux or cycle-buffer bit
        // from an earlier ZTGS_TEXCOORD2 list would stay set over the NULL list.
        holders = qv_holderBits(ZTGS_TEXCOORD2);
        break;
    }
    // Both holder bits of the attribute go before at most one is set, so replacing a flux with a
    // plain array leaves neither.
    flags = (flags & ~holders) | held;
    if (built() != before)
        glStamp++;
    if (attr == ZTGS_COLOR4 || attr == ZTGS_NORMAL3)
        qv_computeFlat();
    qv_computeIndex();
}

int ztGeoSet::getAttrBind(int attr) const
{
    switch (attr) {
    case ZTGS_COLOR4:
        return (bindings >> ZTGS_B_COLOR_SHIFT) & 3;
    case ZTGS_NORMAL3:
        return (bindings >> ZTGS_B_NORMAL_SHIFT) & 3;
    case ZTGS_TEXCOORD2:
    case ZTGS_TEXCOORD3:
        return (bindings & ZTGS_B_TEXCOORD) ? ZTGS_PER_VERTEX : ZTGS_OFF;
    case ZTGS_COORD3:
        // Coordinates are per-vertex whatever binding setAttr was given, because it does not store
        // one for them.
        return ZTGS_PER_VERTEX;
    case ZTGS_PACKED:
        return packedFormat;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::getAttrBind() Unrecognized ztGeoSet binding type %d\n", attr);
        return -1;
    }
}

void *ztGeoSet::qv_getList(int attr) const
{
    void *list;
    switch (attr) {
    case ZTGS_COLOR4:
        list = colorList;
        break;
    case ZTGS_NORMAL3:
        list = normalList;
        break;
    case ZTGS_TEXCOORD2:
        list = texCoordList;
        break;
    case ZTGS_COORD3:
        list = coordList;
        break;
    case ZTGS_PACKED:
        list = packedAttrs;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::qv_getList() Unrecognized ztGeoSet attr  type %d\n", attr);
        return NULL;
    }
    // The field may hold a flux or a cycle buffer instead of the array, so the attribute's holder
    // bits go along to say how to reach the current data.
    return qv::gsCurData(list, flags & qv_holderBits(attr));
}

void ztGeoSet::getAttrLists(int attr, void **list, unsigned short **indexList) const
{
    unsigned short *index;
    switch (attr) {
    case ZTGS_COLOR4:
        index = colorIndex;
        break;
    case ZTGS_NORMAL3:
        index = normalIndex;
        break;
    case ZTGS_TEXCOORD2:
        index = texCoordIndex;
        break;
    case ZTGS_COORD3:
        index = coordIndex;
        break;
    case ZTGS_PACKED:
        // Packed attributes have no index list of their own, so the caller gets NULL.
        index = NULL;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztGeoSet::getAttrLists() Unrecognized ztGeoSet attr type %d\n", attr);
        return;
    }
    // Either output may be NULL when the caller does not want it. For an unknown attribute neither
    // output is written.
    if (list != NULL)
        *list = qv_getList(attr);
    if (indexList != NULL)
        *indexList = index;
}

/* ---------------- draw modes ---------------- */

void ztGeoSet::setDrawMode(int mode, int value)
{
    auto setFlag = [this](unsigned int bit, int on) {
        if (on)
            flags |= bit;
        else
            flags &= ~bit;
    };
    switch (mode) {
    case ZTGS_DRAW_FLAT:
        setFlag(ZTGS_F_FLAT, value);
        break;
    case ZTGS_DRAW_WIRE:
        // The compiled list holds the filled or the outline form.
        if ((value != 0) != ((flags & ZTGS_F_WIREFRAME) != 0))
            glStamp++;
        setFlag(ZTGS_F_WIREFRAME, value);
        // Leaving wireframe turns an internal wireframe type back into its public one, for example
        // ZTGS_WF_TRIS into ZTGS_TRIS.
        if (!value)
            primType = (unsigned short)publicType(primType);
        break;
    case ZTGS_DRAW_COMPILE:
    case ZTGS_DRAW_OBJECT:
        setFlag(ZTGS_F_COMPILE, value);
        // ZTGS_DRAW_COMPILE gives a set without an id one even when value is 0, while
        // ZTGS_DRAW_OBJECT does so only when value is nonzero.
        if (flags & ZTGS_F_NO_GLID) {
            // The object mode allocates only for a set it compiles.
            if (mode == ZTGS_DRAW_COMPILE || (flags & ZTGS_F_COMPILE)) {
                flags &= ~ZTGS_F_NO_GLID;
                glId = qv::gsNewGLId(&glStamp);
            }
        } else if (mode == ZTGS_DRAW_COMPILE) {
            // Asking for ZTGS_DRAW_COMPILE again on a set with an id makes its list stale.
            // ZTGS_DRAW_OBJECT leaves the stamp alone.
            glStamp++;
        }
        break;
    case ZTGS_DRAW_PACKED:
        // Setting the mode it already has returns at once, without raising the stamp or running
        // the two computations at the end.
        if ((value != 0) == ((flags & ZTGS_F_PACKED) != 0))
            return;
        if (value) {
            flags |= ZTGS_F_PACKED;
            // Stale counts are brought up to date at the moment packed drawing is switched on.
            if (flags & ZTGS_F_COUNTS_DIRTY)
                qv_computeCounts();
        } else {
            flags &= ~ZTGS_F_PACKED;
        }
        glStamp++;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::setDrawMode() Unknown mode %ld.",
                 (long)mode);
        break;
    }
    qv_computeFlat();
    qv_computeIndex();
}

int ztGeoSet::getDrawMode(int mode) const
{
    switch (mode) {
    case ZTGS_DRAW_FLAT:
        return (flags & ZTGS_F_FLAT) != 0;
    case ZTGS_DRAW_WIRE:
        return (flags & ZTGS_F_WIREFRAME) != 0;
    case ZTGS_DRAW_COMPILE:
    case ZTGS_DRAW_OBJECT:
        return (flags & ZTGS_F_COMPILE) != 0;
    case ZTGS_DRAW_PACKED:
        return (flags & ZTGS_F_PACKED) != 0;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGeoSet::getDrawMode() Unknown mode %ld.",
                 (long)mode);
        return -1;
    }
}

/* ---------------- geometry state ---------------- */

void ztGeoSet::setGState(ztGeoState *gs)
{
    // Referencing the new state first keeps it alive when it is the one already held and this set
    // has the last reference.
    ztMemory::ref(gs);
    if (!(flags & ZTGS_F_GSTATE_INDEX))
        ztMemory::unref(gstate.ptr);
    gstate.ptr = gs;
    flags &= ~ZTGS_F_GSTATE_INDEX;
}

void ztGeoSet::setGStateIndex(int i)
{
    // Must run while the flag still describes the old content, since an earlier index is not a
    // reference.
    if (!(flags & ZTGS_F_GSTATE_INDEX))
        ztMemory::unref(gstate.ptr);
    // A negative index ends index mode and leaves the set with no geometry state, so
    // getGStateIndex then returns -1.
    if (i < 0) {
        flags &= ~ZTGS_F_GSTATE_INDEX;
        gstate.ptr = NULL;
    } else {
        flags |= ZTGS_F_GSTATE_INDEX;
        gstate.index = i;
    }
}

int ztGeoSet::getGStateIndex() const
{
    return (flags & ZTGS_F_GSTATE_INDEX) ? (int)gstate.index : -1;
}

ztGeoState *ztGeoSet::qv_getGState() const
{
    if (!(flags & ZTGS_F_GSTATE_INDEX))
        return gstate.ptr;
    // The index is looked up on each call, so the result follows whatever gsIndexedGState gives
    // for it at that moment.
    return qv::gsIndexedGState(gstate.index);
}

/* ---------------- highlight, decal plane, intersection mask ---------------- */

void ztGeoSet::setHlight(ztHighlight *h)
{
    // Taking the new reference first makes it possible to set the same highlight again. A marker
    // or NULL is stored without being counted.
    if (gsIsHighlight(h))
        ztMemory::ref(h);
    if (gsIsHighlight(hlight))
        ztMemory::unref(hlight);
    hlight = h;
    qv_computeIndex();
}

void ztGeoSet::setDecalPlane(ztPlane *p)
{
    gsHold(decalPlane, p);
    qv_computeIndex();
}

void ztGeoSet::setIsectMask(unsigned int mask, int setMode, int bitOp)
{
    // The bound is brought up to date on every call, even when setMode asks for nothing else.
    if (!(flags & ZTGS_F_BOUND_VALID))
        qv_computeBBox();
    if (setMode & ZTGS_ISECT_FREE_CACHE)
        qv_freeCache();
    if (setMode & ZTTRAV_IS_CACHE) {
        // The old cache is dropped first, so the new one is built from the set's present geometry.
        qv_freeCache();
        qv_computeCache();
    }
    // Without this bit the stored mask is untouched, and mask and bitOp have no effect.
    if (setMode & ZTGS_ISECT_SET_MASK)
        qv::gsMaskOp(isectMask, mask, bitOp);
}
