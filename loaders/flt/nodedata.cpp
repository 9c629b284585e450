// The loader's own data on nodes and states: six small classes, their
// flat functions, the converter's start-up that registers them, and the
// list of loader objects kept in a node's private user-data slot.
#include "filters.h"
#include "sharedstate.h"
#include "vkfile.h"

#include <ztArena.h>
#include <ztNotify.h>
#include <ztObject.h>
#include <ztu.h>

#include <stdint.h>
#include <string.h>

// Gives the loader small run-time typed objects and a way to hang them on a node. Each class keeps
// its registered type in a static classType, and its constructor runs init() before setType(), so
// an object can be made before ztdInitConverter_flt() has run. The flat fltNew functions build the
// objects in the shared arena through make(). fltNodeUserData() adds an object to the list in a
// node's slot and fltGetNodeUserData() looks one up there by class type; both depend on
// PrivateUserDataSlot, which start-up sets through ztdConverterMode_flt().
ztType *fltAdapters::classType = NULL;
ztType *fltFeature::classType = NULL;
ztType *fltLPointAnim::classType = NULL;
ztType *fltFilterDofHandle::classType = NULL;
ztType *fltFilterSwhHandle::classType = NULL;
ztType *fltKeyTableHandle::classType = NULL;

namespace {

// A block for a class of T's size in the shared arena, built in place.
template <class T, class... A> T *make(A... args)
{
    // The header and the rest of the class are passed as separate sizes that add up to sizeof(T).
    // With a header of 16 bytes and a class of 40, say, the arguments would be 16 and 24.
    void *p = ztMemory::operator new(ztMemoryLayout::headerSize,
                                     (unsigned int)(sizeof(T) - ztMemoryLayout::headerSize),
                                     ztGetSharedArena());
    // The leading :: picks the global placement form, so the object is constructed in the block
    // just obtained and not in a second one. Without a block the constructor is skipped and the
    // fltNew function returns NULL.
    return p != NULL ? ::new (p) T(args...) : NULL;
}

// The type is taken by reference so that the new pointer lands in the class's own static member.
void registerType(ztType *&type, ztType *parent, const char *name)
{
    // Registering happens once: start-up and every constructor come through here, and only the
    // first call for a class creates a type. Replacing it later would leave existing objects with
    // a type that no longer equals classType.
    if (type == NULL)
        type = ztNewType(parent, name);
}

// A NULL stream means stderr, so the print methods can be called without choosing one.
FILE *out(FILE *file) { return file != NULL ? file : stderr; }
// A NULL prefix becomes an empty string, because passing NULL for %s is undefined.
const char *pre(const char *prefix) { return prefix != NULL ? prefix : ""; }

// Shared by the copy() overrides of the adapters and the handles. It leaves the object untouched,
// warns with the name of its type and returns 0.
int refuseCopy(const ztMemory *self)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "%s::copy() - not permitted", self->getTypeName());
    return 0;
}

} // namespace

// ---------------- fltAdapters ----------------

fltAdapters::fltAdapters(vkAdapter *inh, void *arena)
    : inherited(inh), vertices(ztNewList(ZTLIST_ELT_SIZE, 1, arena))
{
    // init() has to come before setType(), which would otherwise be given a NULL classType for an
    // object made ahead of start-up.
    init();
    setType(classType);
}

fltAdapters::~fltAdapters()
{
    // The vertex list goes with the object; the inherited adapter is not touched in this body.
    if (vertices != NULL)
        ztMemory::checkDelete(vertices);
}

void fltAdapters::init() { registerType(classType, ztMemory::getClassType(), "fltAdapters"); }

// Orders adapters first by the address of their inherited adapter and, when that is the same, by
// their vertex lists. With inherited at 0x1000 here and 0x2000 in the other, the result is -1.
int fltAdapters::compare(const ztMemory *other) const
{
    if (other == this)
        return 0;
    // Anything sorts after NULL.
    if (other == NULL)
        return 1;
    uintptr_t a, b;
    // The test is for exactly this type, which is what makes the cast below valid.
    if (other->getType() == classType) {
        const fltAdapters *o = static_cast<const fltAdapters *>(other);
        a = (uintptr_t)inherited;
        b = (uintptr_t)o->inherited;
        if (a == b)
            return ztMemory::compare(vertices, o->vertices);
    } else {
        // Objects of another type are ordered by their own addresses. These can't be equal, since
        // the same object was dealt with at the top, so the last line needs no case for 0.
        a = (uintptr_t)this;
        b = (uintptr_t)other;
    }
    return a < b ? -1 : 1;
}

int fltAdapters::copy(const ztMemory *) { return refuseCopy(this); }

int fltAdapters::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return fprintf(out(file), "%s%s: %p inherited(%p) and %d vertices\n", pre(prefix),
                   getTypeName(), (const void *)this, (void *)inherited,
                   vertices != NULL ? vertices->getNum() : 0);
}

// ---------------- fltFeature, fltLPointAnim ----------------

fltFeature::fltFeature(int fid, int smc) : FID(fid), SMC(smc)
{
    init();
    setType(classType);
}

fltFeature::~fltFeature() = default;

void fltFeature::init() { registerType(classType, ztMemory::getClassType(), "fltFeature"); }

int fltFeature::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return fprintf(out(file), "%s%s: %p of %d bytes, FID(%d), SMC(%d)\n", pre(prefix),
                   getTypeName(), (const void *)this, (int)getSize(), FID, SMC);
}

// The feature part starts with FID and SMC at 0. The axis starts as zeros and stays so when the
// caller passes NULL, because SetAxis() itself doesn't accept NULL.
fltLPointAnim::fltLPointAnim(int m, float p, float on, float d, const float *a)
    : fltFeature(0, 0), axis{0.0f, 0.0f, 0.0f}, delay(d), mode(m), period(p), timeOn(on)
{
    // The base constructor has already set the type to fltFeature; setType() below replaces it
    // with the derived one.
    init();
    setType(classType);
    if (a != NULL)
        SetAxis(a);
}

fltLPointAnim::~fltLPointAnim() = default;

void fltLPointAnim::init()
{
    // The parent type must be registered first, as the next line hands it over as the parent of
    // this one.
    fltFeature::init();
    registerType(classType, fltFeature::getClassType(), "fltLPointAnim");
}

int fltLPointAnim::print(unsigned int which, unsigned int verbose, const char *prefix,
                         FILE *file) const
{
    // The base class writes its line first, and the second line follows only if that wrote
    // something. Lines of 50 and 60 characters give a result of 110.
    int n = fltFeature::print(which, verbose, prefix, file);
    if (n > 0)
        n += fprintf(out(file), "%s%s: %p, PERIOD(%f), TIMEON(%f), DELAY(%f)\n", pre(prefix),
                     getTypeName(), (const void *)this, period, timeOn, delay);
    return n;
}

// The caller's array must have room for three floats.
void fltLPointAnim::GetAxis(float *o) const { memcpy(o, axis, sizeof axis); }

void fltLPointAnim::GetAxis(float &x, float &y, float &z) const
{
    x = axis[0];
    y = axis[1];
    z = axis[2];
}

// Reads three floats, so the pointer must not be NULL.
void fltLPointAnim::SetAxis(const float *in) { memcpy(axis, in, sizeof axis); }

// ---------------- the handles ----------------

fltFilterDofHandle::fltFilterDofHandle(fltFilterDof *f) : filter(f)
{
    init();
    setType(classType);
}

// The handle owns its filter: deleting the handle deletes the filter too. A filter given to two
// handles would be passed to fltDelFilterDof() twice.
fltFilterDofHandle::~fltFilterDofHandle() { fltDelFilterDof(filter); }

void fltFilterDofHandle::init()
{
    registerType(classType, ztMemory::getClassType(), "fltFilterDofHandle");
}

int fltFilterDofHandle::copy(const ztMemory *) { return refuseCopy(this); }

int fltFilterDofHandle::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return fprintf(out(file), "%s%s: %p of %d bytes, FILTER(%p)\n", pre(prefix), getTypeName(),
                   (const void *)this, (int)getSize(), (void *)filter);
}

fltFilterSwhHandle::fltFilterSwhHandle(fltFilterSwh *f) : filter(f)
{
    init();
    setType(classType);
}

// Ownership is as for the DOF handle, with the matching delete function for this kind of filter.
fltFilterSwhHandle::~fltFilterSwhHandle() { fltDelFilterSwh(filter); }

void fltFilterSwhHandle::init()
{
    registerType(classType, ztMemory::getClassType(), "fltFilterSwhHandle");
}

int fltFilterSwhHandle::copy(const ztMemory *) { return refuseCopy(this); }

int fltFilterSwhHandle::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return fprintf(out(file), "%s%s: %p of %d bytes, FILTER(%p)\n", pre(prefix), getTypeName(),
                   (const void *)this, (int)getSize(), (void *)filter);
}

fltKeyTableHandle::fltKeyTableHandle(fltKeyTable *t) : table(t)
{
    init();
    setType(classType);
}

fltKeyTableHandle::~fltKeyTableHandle() = default;

void fltKeyTableHandle::init()
{
    registerType(classType, ztMemory::getClassType(), "fltKeyTableHandle");
}

int fltKeyTableHandle::copy(const ztMemory *) { return refuseCopy(this); }

int fltKeyTableHandle::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    return fprintf(out(file), "%s%s: %p of %d bytes, KEYTABLE(%p)\n", pre(prefix), getTypeName(),
                   (const void *)this, (int)getSize(), (void *)table);
}

// ---------------- start-up ----------------

extern "C" int ztdInitConverter_flt(void)
{
    // The utility library is initialised ahead of the types and slots.
    ztuInit();
    fltAdapters::init();
    fltKeyTableHandle::init();
    fltFilterDofHandle::init();
    fltFilterSwhHandle::init();
    fltFeature::init();
    fltLPointAnim::init();
    // The slot numbers are looked up by name and stored through the mode setter, which accepts a
    // slot only while it is still -1. Running start-up again therefore keeps the first numbers.
    ztdConverterMode_flt(ZTFLT_USER_DATA_SLOT, ztGetNamedUserDataSlot("libztflt"));
    ztdConverterMode_flt(ZTFLT_PRIVATE_USER_DATA_SLOT,
                         ztGetNamedUserDataSlot("libztflt_private"));
    return 0;
}

// The loader's own shared state palette goes: what loaded databases still
// use stays with them.
extern "C" int ztdExitConverter_flt(void)
{
    vkFreeOwnSharedState();
    return 0;
}

// ---------------- the flat functions ----------------

extern "C" fltAdapters *fltNewAdapters(vkAdapter *inherited)
{
    // The object and its vertex list come from the same shared arena.
    return make<fltAdapters>(inherited, ztGetSharedArena());
}
extern "C" vkAdapter *fltGetAdaptInherited(const fltAdapters *a) { return a->GetInherited(); }
extern "C" ztList *fltGetAdaptVertices(const fltAdapters *a) { return a->GetVertices(); }
extern "C" int fltGetNum(const fltAdapters *a) { return a->GetVertices()->getNum(); }

extern "C" fltFeature *fltNewFeature(int fid, int smc) { return make<fltFeature>(fid, smc); }
extern "C" void fltFtrFID(fltFeature *f, int fid) { f->SetFID(fid); }
extern "C" void fltFtrSMC(fltFeature *f, int smc) { f->SetSMC(smc); }
extern "C" int fltGetFtrFID(const fltFeature *f) { return f->GetFID(); }
extern "C" int fltGetFtrSMC(const fltFeature *f) { return f->GetSMC(); }

extern "C" fltLPointAnim *fltNewLPointAnim(int mode, float period, float timeOn, float delay,
                                           const float *axis)
{
    return make<fltLPointAnim>(mode, period, timeOn, delay, axis);
}
extern "C" int fltGetLPAnimMode(const fltLPointAnim *a) { return a->GetMode(); }
extern "C" float fltGetLPAnimPeriod(const fltLPointAnim *a) { return a->GetPeriod(); }
extern "C" float fltGetLPAnimTimeOn(const fltLPointAnim *a) { return a->GetTimeOn(); }
extern "C" float fltGetLPAnimDelay(const fltLPointAnim *a) { return a->GetDelay(); }
extern "C" void fltGetLPAnimAxis(const fltLPointAnim *a, float *o) { a->GetAxis(o); }

extern "C" fltFilterDofHandle *fltNewFilterDofHndl(fltFilterDof *filter)
{
    return make<fltFilterDofHandle>(filter);
}
extern "C" fltFilterDof *fltGetFDofHndlFilter(const fltFilterDofHandle *h)
{
    return h->GetFilter();
}
extern "C" fltFilterSwhHandle *fltNewFilterSwhHndl(fltFilterSwh *filter)
{
    return make<fltFilterSwhHandle>(filter);
}
extern "C" fltFilterSwh *fltGetFSwhHndlFilter(const fltFilterSwhHandle *h)
{
    return h->GetFilter();
}
extern "C" fltKeyTableHandle *fltNewKeyTableHndl(fltKeyTable *table)
{
    return make<fltKeyTableHandle>(table);
}
extern "C" fltKeyTable *fltGetKtHndlKeyTable(const fltKeyTableHandle *h)
{
    return h->GetKeyTable();
}

// These class types are the keys for fltGetNodeUserData(). They are filled in by start-up or by
// the first object of the class.
extern "C" ztType *fltGetAdaptersClassType(void) { return fltAdapters::getClassType(); }
extern "C" ztType *fltGetFeatureClassType(void) { return fltFeature::getClassType(); }
extern "C" ztType *fltGetLPAnimClassType(void) { return fltLPointAnim::getClassType(); }
extern "C" ztType *fltGetFilterDofHndlClassType(void)
{
    return fltFilterDofHandle::getClassType();
}
extern "C" ztType *fltGetFilterSwhHndlClassType(void)
{
    return fltFilterSwhHandle::getClassType();
}
extern "C" ztType *fltGetKeyTableHndlClassType(void) { return fltKeyTableHandle::getClassType(); }

// ---------------- node user data ----------------

namespace {

const char *nodeName(ztNode *node)
{
    const char *n = ztGetNodeName(node);
    return n != NULL ? n : "";
}

} // namespace

extern "C" void fltNodeUserData(ztNode *node, void *object)
{
    // A negative slot means start-up hasn't stored one yet, so it is run here on first use.
    if (PrivateUserDataSlot < 0)
        ztdInitConverter_flt();
    ztObject *obj = static_cast<ztObject *>(node);
    ztuAutoList *list =
        static_cast<ztuAutoList *>(ztGetUserDataSlot(obj, PrivateUserDataSlot));
    // A node keeps one list for all its loader objects, so later objects join the list that the
    // first one created.
    if (list != NULL) {
        ztuAdd(list, object);
        return;
    }
    list = ztuNewAutoList(1, ztGetSharedArena());
    // Without a list the object is not attached, and the caller is not told.
    if (list == NULL)
        return;
    // The list is put in the slot so that the next call for this node finds it.
    ztUserDataSlot(obj, PrivateUserDataSlot, list);
    ztuAdd(list, object);
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  fltNodeUserData(%s) new user data autolist[%s]",
             nodeName(node), ztGetTypeName(object));
}

extern "C" void *fltGetNodeUserData(ztNode *node, ztType *type)
{
    // The slot is checked before it is used as an index. Unlike fltNodeUserData(), a lookup
    // doesn't run start-up; an unset slot simply counts as no data.
    ztuAutoList *list = PrivateUserDataSlot < 0
                            ? NULL
                            : static_cast<ztuAutoList *>(ztGetUserDataSlot(
                                  static_cast<ztObject *>(node), PrivateUserDataSlot));
    if (list == NULL) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "  fltGetNodeUserData(%s) has no user data",
                 nodeName(node));
        return NULL;
    }
    // The list is searched by class type, and the position found selects the object to return.
    return ztuGet(list, ztuSearchForType(list, type));
}
