// Texture objects: the image, formats, filters, wraps, detail, spline,
// load and LOD settings of a texture, resolved against the texture
// features of the graphics type. The draw-side formatting, loading and
// binding live beside this file.
#include <ztTexture.h>
#include <ztClipTexture.h>
#include <ztTexLOD.h>
#include <ztTextureValidMap.h>
#include <ztGfxType.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "runtime/classes.h"
#include <ztState.h>
#include "texture/texfeatures.h"
#include "texture/texstate.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <limits.h>
#include <string.h>

#include <array>
#include <unordered_set>

// Holds a texture's settings and turns them, as they are set, into the OpenGL enums that
// formatting and binding need. Filter and format setters keep the request beside the resolved
// value, so getters can hand back what was asked while the resolved one follows the feature bits
// of the graphics type. Setting the image, its external type or the requested internal format
// resolves the internal format again, so they may come in any order. Setters signal a change by
// raising changeCount, whose address is handed out with the object's id at construction. Image,
// name, detail texture and lists are reference counted, while the level lists hold only some of
// their entries and two process-wide sets track the others.
ztType *ztTexture::classType = NULL;

// Brings up the parent class before asking for its own type. It does nothing once classType is
// set, so both the class hook below and qv_construct may call it, in either order.
void ztTexture::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_TEXTURE);
}

QV_CLASS_INIT(QV_CLASS_TEXTURE, ztTexture::init)

namespace {

// The GL filters of the modes the platform may offer beyond core OpenGL:
// detail and sharpen magnification, whole or one component (A or B).
enum : int {
    QV_GL_LINEAR_DETAIL = 0x8097,
    QV_GL_LINEAR_DETAIL_A = 0x8098,
    QV_GL_LINEAR_DETAIL_B = 0x8099,
    QV_GL_LINEAR_SHARPEN = 0x80AD,
    QV_GL_LINEAR_SHARPEN_A = 0x80AE,
    QV_GL_LINEAR_SHARPEN_B = 0x80AF,
};
// The filter of point sampling.
const int kPointFilter = GL_NEAREST;
const int kUnset = ZTTEX_DEFAULT;
const float kUnsetF = ZTTEX_DEFAULT_FLOAT;
// Levels 1 to 31 below the base: each halves the sides, and an int side
// is gone by level 31.
const int maxLevels = 32;
// Interpolation classes of a filter token.
const int kClassMask = 0x1f000;
// Component bits of a split magnification filter.
const int kCompA = 0x4, kCompB = 0x8;

// Asked anew at each call. A setter therefore resolves against the features reported while it
// runs, and values resolved earlier stay as they are until they are set again.
unsigned int texFeatures() { return (unsigned int)_ztGetTexType(); }
bool hasTex(unsigned int bit) { return (texFeatures() & bit) != 0; }

// Takes a reference on a new value of a referenced field, then releases
// the old one.
template <typename T>
void replaceRef(T *&field, T *value)
{
    // The new value gains its reference before the old one loses its own. Setting a field to the
    // value it already holds thus cannot drop the count to zero in between.
    ztMemory::ref(value);
    T *old = field;
    field = value;
    ztMemory::unrefDelete(old);
}

// Compares instead of subtracting, since the difference of two ints far apart would overflow.
// Floats that have no order, such as a NaN and any number, come out as 0.
template <typename T>
int cmp(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Orders two objects through the first one's compare, NULL first.
int cmpObjects(const ztMemory *a, const ztMemory *b)
{
    // The identity test also covers two NULLs, and it spares a deep compare when both sides share
    // one object.
    if (a == b)
        return 0;
    if (a == NULL)
        return -1;
    if (b == NULL)
        return 1;
    int c = a->compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Whether `owner` holds a reference on a level entry: a clip texture holds
// its levels (image caches and tiles); a texture holds the level textures
// an image file brought it, never those the application set.
bool holdsLevel(const ztTexture *owner, const void *entry)
{
    if (entry == NULL)
        return false;
    // The type is tested before the cast further down, because stateFlags can be read only from a
    // texture. Any other kind of entry counts as held.
    if (!ztMemory::isOfType(entry, ztTexture::getClassType()))
        return true;
    ztType *clip = ztClipTexture::getClassType();
    if (clip != NULL && owner->isOfType(clip))
        return true;
    // For an owner that is not a clip texture the answer hangs on the entry's own flag. It must be
    // the same when the reference is taken and when it is dropped, so changing
    // ZTTEX_STATE_FILE_LEVEL on a texture already in a list would unbalance its count.
    return (((const ztTexture *)entry)->stateFlags & ZTTEX_STATE_FILE_LEVEL) != 0;
}

// The textures whose level lists may name textures they hold no reference
// on, and the textures so named: one of those destroyed leaves the lists.
// Made once and never freed, so a texture destroyed at exit finds them.
std::unordered_set<ztTexture *> &unheldOwners()
{
    static auto *owners = new std::unordered_set<ztTexture *>;
    return *owners;
}

std::unordered_set<const ztTexture *> &unheldLevels()
{
    static auto *levels = new std::unordered_set<const ztTexture *>;
    return *levels;
}

// Records both sides of an entry that has no reference, so that forgetUnheldLevel can find the
// lists when the entry dies. An entry replaced later stays noted, which costs no more than one
// fruitless search.
void noteUnheld(ztTexture *owner, void *entry)
{
    if (entry == NULL || holdsLevel(owner, entry))
        return;
    unheldOwners().insert(owner);
    unheldLevels().insert((const ztTexture *)entry);
}

// A texture being destroyed leaves the level lists that name it without
// holding it.
void forgetUnheldLevel(const ztTexture *tex)
{
    // A texture that was never noted as an unheld level ends here, without a walk over all the
    // owners.
    if (unheldLevels().erase(tex) == 0)
        return;
    for (ztTexture *owner : unheldOwners())
        for (ztList *l : {owner->levelTexs, owner->levelsToLoad})
            for (int i = 0; l != NULL && i < l->getNum(); i++)
                if (l->get(i) == tex)
                    l->set(i, NULL);
}

} // namespace

// ---------------------------------------------------------------- creation

ztTexture::ztTexture() { qv_construct(); }

// Gives every field its starting value. Pointers that later go through replaceRef or unrefDelete
// must start as NULL, or the first setter would release garbage.
void ztTexture::qv_construct()
{
    // Initializes the class late if that has not happened yet, but only when ztObject already has
    // its type. Otherwise the texture is built with a NULL type.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    changeCount = 0;
    // The counter gets its starting value before its address is handed out with the new id.
    glId = _ztNewId(classType, &changeCount);
    modeFlags = ZTTEX_MODE_MIPMAPS;
    stateFlags = 0;
    loadSource = 0;
    components = -1;
    for (int i = 0; i < 3; i++) {
        size[i] = 0;
        srcOrigin[i] = 0;
        dstOrigin[i] = 0;
        // Starting at -1 keeps a fresh texture apart from one with an empty load: setLoadSize
        // raises ZTTEX_MODE_ZERO_LOAD only when both sides are 0.
        loadSize[i] = -1;
    }
    minFilter = kUnset;
    magFilter = ZTTEX_BILINEAR;
    magFilterReq = minFilterReq = magFilterBReq = magFilterAReq = kUnset;
    internalFormatReq = kUnset;
    externalType = GL_UNSIGNED_BYTE;
    externalFormat = kUnset;
    internalFormat = kUnset;
    glMinFilter = GL_LINEAR_MIPMAP_LINEAR;
    glMagFilter = GL_LINEAR;
    wrap = wrapT = wrapS = wrapR = GL_REPEAT;
    splinePointCount = 4;
    detailCombine = kUnset;
    bindTarget = enableTarget = 0;
    for (int i = 0; i < 4; i++)
        borderColor[i] = 0.0f;
    borderType = borderWidth = 0;
    detailLevel = kUnset;
    splineClamp = -1.0f;
    frame = -1.0f;
    spline2Clamp = -1.0f;
    // The default curves have x running from 0 down to -2, the sign setSpline keeps as it is. The
    // points in use and the points given can therefore start out the same.
    static const float s2[4][2] = {{0, 0}, {-0.55f, 1.0f}, {-1.0f, 1.55f}, {-2.0f, 2.0f}};
    static const float s3[4][2] = {{0, 0}, {-0.5f, 0.25f}, {-1.0f, 0.4f}, {-2.0f, 0.75f}};
    // The arrays in use have eight slots but a curve fills four, so the rest get the unset value.
    // The arrays of given points take just the first four.
    for (int i = 0; i < 8; i++) {
        for (int a = 0; a < 2; a++) {
            spline2[i].vec[a] = i < 4 ? s2[i][a] : kUnsetF;
            spline3[i].vec[a] = i < 4 ? s3[i][a] : kUnsetF;
            if (i < 4) {
                spline2Given[i].vec[a] = s2[i][a];
                spline3Given[i].vec[a] = s3[i][a];
            }
        }
    }
    detailTex = NULL;
    texList = NULL;
    image = loadImage = effLoadImage = NULL;
    loadImageHeld = 0;
    levelTexs = levelsToLoad = NULL;
    lod = NULL;
    validMap = NULL;
    name = NULL;
    clipSupport = -1;
    qvBusy = 0;
    loadMode4 = 0;
    spline3Clamp = -1.0f;
}

ztTexture::~ztTexture()
{
    // The id was made with the address of changeCount, so it is given back while that member still
    // exists.
    _ztDelId(glId, classType);
    qv_forgetInContext();
    ztMemory::unrefDelete(lod);
    ztMemory::unrefDelete(image);
    // Only a load image taken with a reference is released. effLoadImage needs no release of its
    // own, as it merely aliases loadImage or image.
    if (loadImageHeld)
        ztMemory::unrefDelete(loadImage);
    ztMemory::unrefDelete(name);
    ztMemory::unrefDelete(detailTex);
    ztMemory::unrefDelete(texList);
    // The lists must go before forgetUnheldLevel runs. Releasing them takes this texture out of
    // the owners, so the walk that follows meets only the lists of other textures.
    releaseLevelLists();
    forgetUnheldLevel(this);
    ztMemory::unrefDelete(validMap);
    lod = NULL;
    image = loadImage = effLoadImage = NULL;
    name = NULL;
    detailTex = NULL;
    texList = NULL;
    validMap = NULL;
}

// ---------------------------------------------------------------- object operations

int ztTexture::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztTexture: %p\n", prefix ? prefix : "", (const void *)this);
    return 1;
}

// Works down a fixed sequence of fields and returns at the first difference. Changing the sequence
// changes how textures sort but not which ones are equal.
int ztTexture::compare(const ztMemory *other) const
{
    // The parent's verdict must be 0 before other is cast, since everything below reads it as a
    // texture.
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztTexture *o = (const ztTexture *)other;
    // An unnamed texture sorts after a named one, the reverse of cmpObjects, which puts NULL
    // first. Two NULLs or one shared string pass the pointer test and never reach strcmp.
    if (name != o->name) {
        if (name == NULL)
            return 1;
        if (o->name == NULL)
            return -1;
        c = strcmp(name, o->name);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    // The integer settings, in the order they decide.
    auto key = [](const ztTexture *x) {
        return std::array<int, 26>{
            x->size[0],      x->size[1],      x->size[2],      x->loadSize[0],
            x->loadSize[1],  x->loadSize[2],  x->srcOrigin[0], x->srcOrigin[1],
            x->srcOrigin[2], x->dstOrigin[0], x->dstOrigin[1], x->dstOrigin[2],
            x->components,   x->glMagFilter,  x->splinePointCount, x->bindTarget,
            x->enableTarget, x->detailLevel,  x->glMinFilter,  x->internalFormatReq,
            x->externalType, x->externalFormat, x->wrap,       x->wrapT,
            x->wrapS,        x->wrapR};
    };
    // A setting added to the key needs the 26 raised here and in the lambda. Too small a count
    // does not compile, while too large a one fills the end with zeros unnoticed.
    const std::array<int, 26> a = key(this), b = key(o);
    for (size_t i = 0; i < a.size(); i++)
        if ((c = cmp(a[i], b[i])) != 0)
            return c;
    if ((c = cmpObjects(detailTex, o->detailTex)) != 0)
        return c;
    if ((c = cmp(borderType, o->borderType)) != 0 || (c = cmp(borderWidth, o->borderWidth)) != 0)
        return c;
    for (int i = 0; i < 4; i++)
        if ((c = cmp(o->borderColor[i], borderColor[i])) != 0) // larger first
            return c;
    for (int i = 0; i < 4; i++)
        for (int a = 0; a < 2; a++)
            if ((c = cmp(o->spline2[i].vec[a], spline2[i].vec[a])) != 0) // larger first
                return c;
    if ((c = cmp(spline2Clamp, o->spline2Clamp)) != 0)
        return c;
    for (int i = 0; i < 4; i++)
        for (int a = 0; a < 2; a++)
            if ((c = cmp(spline3[i].vec[a], o->spline3[i].vec[a])) != 0)
                return c;
    if ((c = cmp(splineClamp, o->splineClamp)) != 0 ||
        (c = cmp(spline3Clamp, o->spline3Clamp)) != 0 ||
        (c = cmp(modeFlags, o->modeFlags)) != 0 || (c = cmp(loadSource, o->loadSource)) != 0)
        return c;
    // The images are told apart by address alone, so two arrays with equal texels make two
    // different textures. Reading the texels would be far slower, and an image can be NULL.
    if ((c = cmpObjects(texList, o->texList)) != 0 || (c = cmp(frame, o->frame)) != 0 ||
        (c = cmp((uintptr_t)image, (uintptr_t)o->image)) != 0 ||
        (c = cmp((uintptr_t)loadImage, (uintptr_t)o->loadImage)) != 0 ||
        (c = cmp(loadMode4, o->loadMode4)) != 0)
        return c;
    return cmpObjects(levelTexs, o->levelTexs);
}

int ztTexture::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 1);
    // Only a result of 2 goes on to the texture's own fields. Any other result is handed to the
    // caller before a field here is touched.
    if (c != 2)
        return c;
    const ztTexture *s = (const ztTexture *)src;
    // References on what the source holds first, so a copy from itself
    // or from a texture sharing them never frees them.
    replaceRef(image, s->image);
    replaceRef(name, s->name);
    replaceRef(detailTex, s->detailTex);
    // The list as setList takes it: refused when it leads back here, and
    // cleaned of frames destroyed while this texture holds it.
    setList(s->texList);
    // This is the order of replaceRef written out, because the reference is conditional on both
    // sides. The old image is released by this texture's old flag, which must be read before the
    // source's flag overwrites it.
    if (s->loadImageHeld)
        ztMemory::ref(s->loadImage);
    if (loadImageHeld)
        ztMemory::unrefDelete(loadImage);
    loadImage = s->loadImage;
    loadImageHeld = s->loadImageHeld;
    // The alias can be copied as it stands: it points at the source's image or load image, and
    // this texture has just taken over both.
    effLoadImage = s->effLoadImage;

    components = s->components;
    for (int i = 0; i < 3; i++) {
        size[i] = s->size[i];
        srcOrigin[i] = s->srcOrigin[i];
        dstOrigin[i] = s->dstOrigin[i];
        loadSize[i] = s->loadSize[i];
    }
    loadSource = s->loadSource;
    loadMode4 = s->loadMode4;
    internalFormatReq = s->internalFormatReq;
    externalType = s->externalType;
    externalFormat = s->externalFormat;
    internalFormat = s->internalFormat;
    minFilter = s->minFilter;
    magFilter = s->magFilter;
    magFilterReq = s->magFilterReq;
    minFilterReq = s->minFilterReq;
    magFilterAReq = s->magFilterAReq;
    magFilterBReq = s->magFilterBReq;
    glMinFilter = s->glMinFilter;
    glMagFilter = s->glMagFilter;
    detailCombine = s->detailCombine;
    wrap = s->wrap;
    wrapS = s->wrapS;
    wrapT = s->wrapT;
    wrapR = s->wrapR;
    // The LOD flags describe this texture's own LOD object, which it keeps.
    const unsigned int ownLOD = ZTTEX_MODE_OWN_BIAS | ZTTEX_MODE_OWN_RANGE;
    modeFlags = (s->modeFlags & ~ownLOD) | (modeFlags & ownLOD);
    // How this texture's own GL object was last formatted, and whether a
    // file brought this texture, stay its own; its levels are new to it.
    // Releasing the image after the next format goes with the image.
    const unsigned int ownState = ZTTEX_STATE_FORMATTED_DETAIL | ZTTEX_STATE_FILE_LEVEL;
    // Keeping this texture's own ZTTEX_STATE_FILE_LEVEL also matters to holdsLevel, since a list
    // that already names this texture counted its reference by that flag.
    stateFlags = (s->stateFlags & ~ownState) | (stateFlags & ownState) |
                 ZTTEX_STATE_LEVELS_CHANGED;
    for (int i = 0; i < 4; i++)
        borderColor[i] = s->borderColor[i];
    borderType = s->borderType;
    borderWidth = s->borderWidth;
    detailLevel = s->detailLevel;
    splinePointCount = s->splinePointCount;
    splineClamp = s->splineClamp;
    spline2Clamp = s->spline2Clamp;
    spline3Clamp = s->spline3Clamp;
    memcpy(spline2, s->spline2, sizeof spline2);
    memcpy(spline3, s->spline3, sizeof spline3);
    memcpy(spline2Given, s->spline2Given, sizeof spline2Given);
    memcpy(spline3Given, s->spline3Given, sizeof spline3Given);
    frame = s->frame;

    // A copy onto itself must leave the lists alone, because the steps below would empty the very
    // list they are about to read.
    if (s->levelTexs != NULL && s != this) {
        makeLevelLists();
        int n = s->levelTexs->getNum();
        // The incoming levels gain their references before the present ones lose theirs, as a
        // level may stand in both lists. The test asks what this texture would hold, which can
        // differ from the source: a clip texture holds every level, another texture only those a
        // file brought.
        for (int i = 0; i < n; i++)
            if (holdsLevel(this, s->levelTexs->get(i)))
                ztMemory::ref(s->levelTexs->get(i));
        for (int i = 0; i < levelTexs->getNum(); i++)
            if (holdsLevel(this, levelTexs->get(i)))
                ztMemory::unrefDelete(levelTexs->get(i));
        // levelsToLoad is emptied without releases of its own, because it names levels without
        // counting references. The one reference per held level belongs to levelTexs.
        levelTexs->setNum(0);
        levelsToLoad->setNum(0);
        for (int i = 0; i < n; i++) {
            levelTexs->set(i, s->levelTexs->get(i));
            levelsToLoad->set(i, s->levelsToLoad->get(i));
            noteUnheld(this, s->levelTexs->get(i));
        }
    } else if (s->levelTexs == NULL) {
        // A source without lists leaves the copy without them too. makeLevelLists starts afresh
        // when a level is set later.
        releaseLevelLists();
    }
    changeCount++;
    return 1;
}

// ---------------------------------------------------------------- image and formats

void ztTexture::setName(const char *n)
{
    // The string is duplicated before the old one is released, so passing the texture's own
    // current name works. A NULL name clears the field.
    char *fresh = n ? ztMemory::strdup(n, getArena()) : NULL;
    replaceRef(name, fresh);
}

// Takes a reference on the array and sets all three sides. Load sizes set earlier are not checked
// again against the new sides.
void ztTexture::setImage(unsigned int *img, int comps, int s, int t, int r)
{
    replaceRef(image, img);
    size[0] = s;
    size[1] = t;
    // A depth below 2 is stored as 1. A greater depth on a platform without 3D textures draws a
    // warning but is still stored as given.
    if (r < 2) {
        r = 1;
    } else if (!hasTex(QV_TEXF_3D)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTexture::setImage() - 3D textures are not supported on this hw platform.");
    }
    size[2] = r;
    components = comps;
    // Without a separate load image the loads follow the base image. Left alone, the alias would
    // still name the array just released.
    if (loadImage == NULL)
        effLoadImage = image;
    // Must come after components is stored, because the format is chosen from that count.
    resolveInternalFormat();
    // Raised even when the same array is set again, so an application that rewrote the texels in
    // place can call this to have them count as a change.
    changeCount++;
}

void ztTexture::getImage(unsigned int **img, int *comps, int *s, int *t, int *r) const
{
    if (img)
        *img = image;
    if (comps)
        *comps = components;
    if (s)
        *s = size[0];
    if (t)
        *t = size[1];
    if (r)
        *r = size[2];
}

void ztTexture::setLoadImage(unsigned int *img)
{
    // Only with load source 0 is the pointer treated as a counted image array. The decision is
    // remembered in loadImageHeld, so a later change of loadSource cannot upset the release.
    int hold = loadSource == 0;
    if (hold)
        ztMemory::ref(img);
    if (loadImageHeld)
        ztMemory::unrefDelete(loadImage);
    loadImage = img;
    loadImageHeld = hold && img != NULL;
    effLoadImage = img ? img : image;
    // In the subload and base load modes a new load image does not count as a change of the
    // texture, so handing over another image each frame leaves changeCount still.
    if (!(modeFlags & (ZTTEX_MODE_SUBLOAD | ZTTEX_MODE_BASE_LOAD)))
        changeCount++;
}

// Only asks for the release. The image keeps its reference and can still be read after this call,
// and the raised count marks the texture as changed.
void ztTexture::freeImage()
{
    stateFlags |= ZTTEX_STATE_FREE_IMAGE;
    changeCount++;
}

// Derives the internal format from the request, the component count and the external type, so it
// has to run again whenever one of the three changes.
void ztTexture::resolveInternalFormat()
{
    unsigned int tex = texFeatures();
    int f = components;
    // Without sized formats the bare component count serves as the internal format, which OpenGL
    // accepts for 1 to 4. A requested format is not looked at in this case.
    if (!(tex & QV_TEXF_SIZED_FORMATS)) {
        internalFormat = f;
        return;
    }
    // A request wins over the choice by components, except that GL_RGB5 turns into GL_RGBA4 on a
    // platform that prefers 4-bit formats.
    if (internalFormatReq != kUnset) {
        internalFormat = (internalFormatReq == GL_RGB5 && (tex & QV_TEXF_4BIT_PREF))
                             ? GL_RGBA4
                             : internalFormatReq;
        return;
    }
    switch (f) {
    case 1:
        internalFormat = GL_LUMINANCE8;
        break;
    case 2:
        internalFormat = GL_LUMINANCE12_ALPHA4;
        break;
    case 3:
        // Texels packed as 3-3-2 have at most 3 bits a channel, so GL_RGB4 has room for them
        // whatever the platform prefers.
        if (externalType == GL_UNSIGNED_BYTE_3_3_2)
            internalFormat = GL_RGB4;
        else if (externalType >= 0x8466 && externalType <= 0x846B) // colour-cell types
            internalFormat = kUnset;
        else
            internalFormat = (tex & QV_TEXF_4BIT_PREF) ? GL_RGB4 : GL_RGB5;
        break;
    case 4:
        // A packed type gets the sized format of its own bit layout. All other types get GL_RGBA4,
        // plain unsigned bytes included, so 8 bits a channel are kept only if the application
        // requests such a format.
        switch (externalType) {
        case GL_UNSIGNED_SHORT_5_5_5_1:
            internalFormat = GL_RGB5_A1;
            break;
        case GL_UNSIGNED_INT_8_8_8_8:
            internalFormat = GL_RGBA8;
            break;
        case GL_UNSIGNED_INT_10_10_10_2:
            internalFormat = GL_RGB10_A2;
            break;
        default:
            internalFormat = GL_RGBA4;
            break;
        }
        break;
    // A texture without an image has -1 components and can land here too, for instance when its
    // external type is set first. The later setImage resolves again with the real count.
    default:
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "ztTexture - bad number of components %d - use ztTexImage to set in range "
                 "[1-4]",
                 f);
        internalFormat = f;
        break;
    }
}

// Stands in for a requested format in getFormat, and through it in the size estimates. It goes by
// the component count and ignores the external type: four components of type 8-8-8-8 resolve to
// GL_RGBA8 but are estimated as GL_RGBA4 where sized formats exist.
int ztTexture::estimateFormat() const
{
    bool sized = hasTex(QV_TEXF_SIZED_FORMATS);
    switch (components) {
    case 1:
        return sized ? GL_LUMINANCE8 : GL_LUMINANCE8_ALPHA8;
    case 2:
        return GL_LUMINANCE8_ALPHA8;
    case 3:
        return sized ? GL_RGB5 : GL_RGBA8;
    case 4:
        return sized ? GL_RGBA4 : GL_RGBA8;
    default:
        return -1;
    }
}

namespace {

// Sets or clears one mode flag from whether value is nonzero; true when
// the flag changed.
bool setFlag(unsigned int &flags, unsigned int bit, int value)
{
    // Both sides are reduced to a truth value first, so going from 1 to 5 is no change and the
    // caller does not raise changeCount.
    bool on = value != 0;
    if (on == ((flags & bit) != 0))
        return false;
    flags = on ? (flags | bit) : (flags & ~bit);
    return true;
}

void noSubloadNotice()
{
    ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
             "ztTexture::subload() not supported on this graphics hardware.");
}

} // namespace

// Raises changeCount once, and only if the stored setting differs, so repeating a call with the
// same value does not mark the texture as changed. A bad kind returns before the count is reached.
void ztTexture::setFormat(int kind, int value)
{
    bool changed = false;
    switch (kind) {
    case ZTTEX_INTERNAL_FORMAT:
    case ZTTEX_EXTERNAL_TYPE: {
        int &field = kind == ZTTEX_INTERNAL_FORMAT ? internalFormatReq : externalType;
        if (field != value) {
            field = value;
            resolveInternalFormat();
            changed = true;
        }
        break;
    }
    case ZTTEX_EXTERNAL_FORMAT:
        if (externalFormat != value) {
            externalFormat = value;
            changed = true;
        }
        break;
    case ZTTEX_DETAIL_FORMAT:
        changed = setFlag(modeFlags, ZTTEX_MODE_IS_DETAIL, value);
        break;
    case ZTTEX_GEN_MIPMAP_FORMAT:
        changed = setFlag(modeFlags, ZTTEX_MODE_MIPMAPS, value);
        break;
    case ZTTEX_SUBLOAD_FORMAT:
        // Missing hardware support brings a notice only. The flag is set regardless, and getFormat
        // will report it.
        if (value != 0 && !hasTex(QV_TEXF_SUBLOAD))
            noSubloadNotice();
        changed = setFlag(modeFlags, ZTTEX_MODE_SUBLOAD, value);
        break;
    case ZTTEX_3D_FORMAT:
        changed = setFlag(modeFlags, ZTTEX_MODE_3D, value);
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setFormat() - bad format %d\n", kind);
        return;
    }
    if (changed)
        changeCount++;
}

int ztTexture::getFormat(int kind) const
{
    switch (kind) {
    case ZTTEX_INTERNAL_FORMAT:
        // Returns the request or the estimate, not the resolved internalFormat. With no request
        // and a component count outside 1 to 4 the result is -1.
        return internalFormatReq != kUnset ? internalFormatReq : estimateFormat();
    case ZTTEX_EXTERNAL_TYPE:
        return externalType;
    case ZTTEX_DETAIL_FORMAT:
        return (modeFlags & ZTTEX_MODE_IS_DETAIL) ? 1 : 0;
    case ZTTEX_GEN_MIPMAP_FORMAT:
        return (modeFlags & ZTTEX_MODE_MIPMAPS) ? 1 : 0;
    case ZTTEX_SUBLOAD_FORMAT:
        return (modeFlags & ZTTEX_MODE_SUBLOAD) ? 1 : 0;
    case ZTTEX_3D_FORMAT:
        return (modeFlags & ZTTEX_MODE_3D) ? 1 : 0;
    case ZTTEX_EXTERNAL_FORMAT:
        return externalFormat;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::getFormat() - bad format %d\n", kind);
        return -1;
    }
}

void ztTexture::setBorderColor(const ztVec4 &color)
{
    for (int i = 0; i < 4; i++)
        borderColor[i] = color.vec[i];
    changeCount++;
}

void ztTexture::getBorderColor(ztVec4 *color) const
{
    if (color)
        for (int i = 0; i < 4; i++)
            color->vec[i] = borderColor[i];
}

void ztTexture::setBorderType(int type)
{
    if (type < 0 || type > 2) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setBorderType() - bad type token %d",
                 type);
        return;
    }
    // Only type 2 has border texels.
    int width = type == 2 ? 1 : 0;
    if (type != borderType || width != borderWidth) {
        borderType = type;
        borderWidth = width;
        changeCount++;
    }
}

// ---------------------------------------------------------------- filters

void ztTexture::setFilter(int selector, int token)
{
    // Each token is compared with the last request, not with the filter in use. Repeating a
    // request does nothing, while a different token that resolves to the same GL filter still
    // counts as a change.
    switch (selector) {
    case ZTTEX_MINFILTER:
        if (token != minFilterReq)
            setMinFilter(token);
        return;
    case ZTTEX_MAGFILTER:
        if (token != magFilterReq)
            setMagFilter(token);
        return;
    case ZTTEX_MAGFILTER_A:
        if (token != magFilterAReq)
            setSplitMagFilter(selector, token);
        return;
    case ZTTEX_MAGFILTER_B:
        if (token != magFilterBReq)
            setSplitMagFilter(selector, token);
        return;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setFilter() - bad filter 0x%x\n",
                 (unsigned int)selector);
        return;
    }
}

// Records the request, then settles the special tokens, then tokens that cannot use mipmaps, and
// last the mipmapped ones. minFilter ends up as a token of this library and glMinFilter as the
// enum for GL.
void ztTexture::setMinFilter(int token)
{
    unsigned int tex = texFeatures();
    minFilterReq = token;
    changeCount++;
    // Without the fast filter feature ZTTEX_FAST ends here with nearest sampling of the base
    // level. With the feature it is resolved like the unset token below.
    if (token == ZTTEX_FAST && !(tex & QV_TEXF_FAST_FILTER)) {
        minFilter = ZTTEX_LINEAR;
        glMinFilter = kPointFilter;
        return;
    }
    if (token == kUnset || token == ZTTEX_FAST) {
        // The preference for no mipmaps is tested first and so wins when the platform reports a
        // trilinear preference as well.
        if (tex & QV_TEXF_NO_MIPMAP_PREF) {
            minFilter = ZTTEX_BILINEAR;
            glMinFilter = GL_LINEAR;
        } else if (tex & QV_TEXF_TRILINEAR_PREF) {
            minFilter = ZTTEX_TRILINEAR | ZTTEX_MIPMAP;
            glMinFilter = GL_LINEAR_MIPMAP_LINEAR;
        } else {
            minFilter = ZTTEX_BILINEAR | ZTTEX_MIPMAP;
            glMinFilter = GL_LINEAR_MIPMAP_NEAREST;
        }
        return;
    }
    minFilter = token;
    int cls = token & kClassMask;
    // A platform that prefers no mipmaps is handled like a token without the mipmap bit: the GL
    // filter reads the base level alone. Trilinear then has no levels to blend and becomes
    // GL_LINEAR.
    if (!(token & ZTTEX_MIPMAP) || (tex & QV_TEXF_NO_MIPMAP_PREF)) {
        switch (cls) {
        // A token that names no interpolation class gets point sampling, and the class is added to
        // minFilter so that it says what is in use.
        case 0:
        case ZTTEX_POINT:
            glMinFilter = kPointFilter;
            minFilter |= ZTTEX_POINT;
            break;
        case ZTTEX_LINEAR:
        case ZTTEX_BILINEAR:
        case ZTTEX_TRILINEAR:
            glMinFilter = GL_LINEAR;
            break;
        // An unknown class brings a warning, and glMinFilter keeps the value it had before the
        // call.
        default:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setFilter() - bad min filter 0x%x\n",
                     (unsigned int)token);
            break;
        }
        return;
    }
    // GL names the filter within a level first and the choice between levels second. ZTTEX_LINEAR
    // thus takes the nearest texel from each of two levels and blends the two, while
    // ZTTEX_BILINEAR blends texels inside the one nearest level.
    switch (cls) {
    case 0:
        if (tex & QV_TEXF_FAST_FILTER) {
            glMinFilter = GL_LINEAR_MIPMAP_LINEAR;
            minFilter |= ZTTEX_TRILINEAR;
        } else {
            glMinFilter = GL_NEAREST_MIPMAP_LINEAR;
            minFilter |= ZTTEX_LINEAR;
        }
        break;
    case ZTTEX_POINT:
        glMinFilter = GL_NEAREST_MIPMAP_NEAREST;
        break;
    case ZTTEX_LINEAR:
        glMinFilter = GL_NEAREST_MIPMAP_LINEAR;
        break;
    case ZTTEX_BILINEAR:
        glMinFilter = GL_LINEAR_MIPMAP_NEAREST;
        break;
    case ZTTEX_TRILINEAR:
    case ZTTEX_QUADLINEAR:
        glMinFilter = GL_LINEAR_MIPMAP_LINEAR;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::setFilter() - bad MIPMAP min filter 0x%x. Using "
                 "ZTTEX_MIPMAP_LINEAR.\n",
                 (unsigned int)token);
        glMinFilter = GL_NEAREST_MIPMAP_LINEAR;
        minFilter |= ZTTEX_LINEAR;
        break;
    }
}

// The detail combine mode chosen by the bits 0x300 of a filter token.
void ztTexture::setDetailCombine(int bits)
{
    // Values 0 and 0x100 take addition where the platform offers it and modulation elsewhere, and
    // 0x200 asks for addition outright. The remaining value, 0x300, leaves the mode as it was.
    switch (bits & 0x300) {
    case 0:
    case 0x100:
        detailCombine = hasTex(QV_TEXF_DETAIL_ADD) ? GL_ADD : GL_MODULATE;
        break;
    case 0x200:
        detailCombine = GL_ADD;
        break;
    default:
        break;
    }
}

void ztTexture::setMagFilter(int token)
{
    unsigned int tex = texFeatures();
    magFilterReq = token;
    // Starting from the token alone drops the component bits that an earlier setSplitMagFilter
    // left in magFilter.
    magFilter = token;
    changeCount++;
    if (token == kUnset) {
        glMagFilter = GL_LINEAR;
        magFilter = ZTTEX_BILINEAR;
        return;
    }
    int cls = token & kClassMask;
    if (!(token & (ZTTEX_SHARPEN | ZTTEX_DETAIL))) {
        switch (cls) {
        case 0:
        case ZTTEX_POINT:
            glMagFilter = kPointFilter;
            break;
        case ZTTEX_LINEAR:
        case ZTTEX_BILINEAR:
        case ZTTEX_TRILINEAR:
            glMagFilter = GL_LINEAR;
            break;
        default:
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setFilter() - bad max filter 0x%x\n",
                     (unsigned int)token);
            break;
        }
        return;
    }
    // A token that carries both bits is treated as sharpen.
    bool sharpen = (token & ZTTEX_SHARPEN) != 0;
    if (cls != 0 && cls != ZTTEX_LINEAR)
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 sharpen ? "ztTexture::setFilter() - only LINEAR interpolation supported for "
                           "sharpen magfilter"
                         : "ztTexture::setFilter() - only LINEAR interpolation supported for "
                           "detail magfilter");
    // The constants 0x202c here and 0x204c below both include 0xc, which is kCompA and kCompB
    // together. A whole filter therefore looks like two set halves, and a later split call of the
    // same kind finds the other half present.
    if (sharpen && (tex & QV_TEXF_SHARPEN)) {
        magFilter |= 0x202c;
        glMagFilter = QV_GL_LINEAR_SHARPEN;
    } else if (!sharpen && (tex & QV_TEXF_DETAIL)) {
        magFilter |= 0x204c;
        setDetailCombine(token);
        glMagFilter = QV_GL_LINEAR_DETAIL;
    } else {
        // A platform without the feature gets bilinear magnification. magFilterReq still has the
        // token, so getFilter goes on returning what was asked.
        glMagFilter = GL_LINEAR;
        magFilter = ZTTEX_BILINEAR;
    }
}

// Sets one half of a split magnification filter and joins it with the other half when both are of
// the same kind. If the platform lacks the feature, the request is stored and counted but the
// filter in use stays.
void ztTexture::setSplitMagFilter(int selector, int token)
{
    unsigned int tex = texFeatures();
    bool isA = selector == ZTTEX_MAGFILTER_A;
    (isA ? magFilterAReq : magFilterBReq) = token;
    changeCount++;
    int own = isA ? kCompA : kCompB, other = isA ? kCompB : kCompA;
    if (token == kUnset) {
        if (!isA)
            magFilter &= ~kCompB;
        return;
    }
    if (token & ZTTEX_SHARPEN) {
        if (!(tex & QV_TEXF_SHARPEN))
            return;
        // Joins two sharpen halves. A set alone leaves 0x2020 | 0x4 = 0x2024; B then finds bit 0x4
        // and adds 0x2028, which makes 0x202c, the same bits a whole sharpen filter gets.
        if ((magFilter & other) && !(magFilter & ZTTEX_DETAIL)) {
            magFilter |= 0x2020 | own;
            glMagFilter = QV_GL_LINEAR_SHARPEN;
        } else {
            // This assigns instead of adding bits, so a detail or plain filter set before does not
            // linger beside the new half.
            magFilter = 0x2020 | own;
            glMagFilter = isA ? QV_GL_LINEAR_SHARPEN_A : QV_GL_LINEAR_SHARPEN_B;
        }
    } else if (token & ZTTEX_DETAIL) {
        if (!(tex & QV_TEXF_DETAIL))
            return;
        setDetailCombine(magFilter);
        if ((magFilter & other) && !(magFilter & ZTTEX_SHARPEN)) {
            magFilter |= 0x2040 | own | (token & 0x300);
            glMagFilter = QV_GL_LINEAR_DETAIL;
        } else {
            magFilter = 0x2040 | own | (token & 0x300);
            glMagFilter = isA ? QV_GL_LINEAR_DETAIL_A : QV_GL_LINEAR_DETAIL_B;
        }
    }
}

// Hands back the request even where the platform gave something else. The filter in use shows
// through only while nothing was requested, and the result is a token of this library, not a GL
// enum.
int ztTexture::getFilter(int selector) const
{
    switch (selector) {
    case ZTTEX_MINFILTER:
        return minFilterReq != kUnset ? minFilterReq : minFilter;
    case ZTTEX_MAGFILTER:
        return magFilterReq != kUnset ? magFilterReq : magFilter;
    case ZTTEX_MAGFILTER_A:
        return magFilterAReq != kUnset ? magFilterAReq : magFilter;
    case ZTTEX_MAGFILTER_B:
        return magFilterBReq != kUnset ? magFilterBReq : magFilter;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::getFilter() - bad filter %d\n",
                 selector);
        return -1;
    }
}

// ---------------------------------------------------------------- wraps

void ztTexture::setRepeat(int selector, int w)
{
    int *field = NULL;
    switch (selector) {
    case ZTTEX_WRAP:
        // All four values are compared, because wrap can already equal w while one axis was
        // changed on its own and still has to be reset.
        if (wrap == w && wrapS == w && wrapT == w && wrapR == w)
            return;
        wrap = wrapS = wrapT = wrapR = w;
        changeCount++;
        return;
    case GL_TEXTURE_WRAP_S:
        field = &wrapS;
        break;
    case GL_TEXTURE_WRAP_T:
        field = &wrapT;
        break;
    case GL_TEXTURE_WRAP_R:
        field = &wrapR;
        break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setRepeat() - bad wrap %d\n", selector);
        return;
    }
    // Setting one axis leaves wrap untouched, so getRepeat with ZTTEX_WRAP returns the value last
    // set for all axes together.
    if (*field != w) {
        *field = w;
        changeCount++;
    }
}

int ztTexture::getRepeat(int selector) const
{
    switch (selector) {
    case ZTTEX_WRAP:
        return wrap;
    case GL_TEXTURE_WRAP_S:
        return wrapS;
    case GL_TEXTURE_WRAP_T:
        return wrapT;
    case GL_TEXTURE_WRAP_R:
        return wrapR;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::getRepeat() - bad wrap %d\n", selector);
        return -1;
    }
}

// ---------------------------------------------------------------- detail, levels, splines

void ztTexture::setDetail(int level, ztTexture *detail)
{
    bool changedTex = detail != detailTex;
    if (changedTex)
        replaceRef(detailTex, detail);
    // Detail levels lie on the magnified side of the base and are zero or negative. A positive one
    // has its sign turned, so 4 is stored as -4, while the unset value passes through.
    if (level > 0 && level != kUnset) {
        ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
                 "ztTexture::setDetail() - magnification level should be negative.");
        level = -level;
    }
    if (level != detailLevel) {
        detailLevel = level;
        changeCount++;
    }
    if (!changedTex || !hasTex(QV_TEXF_DETAIL))
        return;
    if (detail != NULL) {
        // The mark goes on the detail texture itself, and taking the detail off again does not
        // clear it.
        detail->modeFlags |= ZTTEX_MODE_IS_DETAIL;
        if (magFilter == kUnset || !(magFilter & (ZTTEX_SHARPEN | ZTTEX_DETAIL)))
            changeCount++;
    } else if (magFilter != ZTTEX_BILINEAR) {
        magFilter = ZTTEX_BILINEAR;
        changeCount++;
    }
}

void ztTexture::getDetail(int *level, ztTexture **detail) const
{
    if (level)
        *level = detailLevel;
    if (detail)
        *detail = detailTex;
}

void ztTexture::setDetailTexTile(int, int, int m, int, int)
{
    ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "ztDetailTexTile() obsolete -- use ztDetailTex.");
    if (m > 0) {
        // Turns the old tile size into a detail level: m = 256 gives 6 - 8 = -2. The guard above
        // keeps 0 and negative sizes away from the logarithm.
        int level = 6 - ztTextureValidMap::floorlog2int(m);
        if (level != detailLevel) {
            detailLevel = level;
            changeCount++;
        }
    }
}

void ztTexture::getDetailTexTile(int *, int *, int *, int *, int *) const
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "ztGetDetailTexTile() not supported in OpenGL.");
}

// The two lists are made and released as a pair, so testing one of them is enough. Each starts
// with one reference, which releaseLevelLists drops.
void ztTexture::makeLevelLists()
{
    if (levelTexs != NULL)
        return;
    levelTexs = new (getArena()) ztList(ZTLIST_ELT_SIZE, 10);
    levelsToLoad = new (getArena()) ztList(ZTLIST_ELT_SIZE, 10);
    ztMemory::ref(levelTexs);
    ztMemory::ref(levelsToLoad);
}

void ztTexture::releaseLevelLists()
{
    // holdsLevel reads each entry, so the entries must still exist. Unheld ones destroyed earlier
    // do not get in the way, as forgetUnheldLevel has already set their slots to NULL.
    if (levelTexs != NULL)
        for (int i = 0; i < levelTexs->getNum(); i++)
            if (holdsLevel(this, levelTexs->get(i)))
                ztMemory::unrefDelete(levelTexs->get(i));
    // With this texture out of the owners, no later destruction will search the lists that are
    // about to go.
    unheldOwners().erase(this);
    ztMemory::unrefDelete(levelTexs);
    ztMemory::unrefDelete(levelsToLoad);
    levelTexs = levelsToLoad = NULL;
}

void ztTexture::setLevel(int level, ztTexture *tex)
{
    // Zero parts the two uses of a level number: 1 to 31 are the smaller levels kept in the lists,
    // while 0, negative and unset levels concern the detail texture.
    if (level == kUnset || level <= 0) {
        setDetail(level, tex);
        return;
    }
    // The level lists grow to the level given: one past the levels a
    // texture can have (its sides are halved at each) is refused.
    if (level >= maxLevels) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::setLevel() - level %d is not one of the %d levels a texture has",
                 level, maxLevels);
        return;
    }
    makeLevelLists();
    if (levelTexs == NULL || levelsToLoad == NULL)
        return;
    // The texture holds the levels a file brought it, not the
    // application's.
    void *old = levelTexs->get(level);
    // Decided once and reused for the undo below, so taking and giving back always match. The new
    // level gains its reference before the old one loses its own at the end, which lets the same
    // texture be set again.
    const bool hold = holdsLevel(this, tex);
    if (hold)
        ztMemory::ref(tex);
    levelTexs->set(level, tex);
    levelsToLoad->set(level, tex);
    if (levelTexs->get(level) != tex) { // refused by the list
        // Gives back the reference with unref and not unrefDelete, so a texture the list refused
        // is not freed under the caller.
        if (hold)
            ztMemory::unref(tex);
        return;
    }
    noteUnheld(this, tex);
    if (holdsLevel(this, old))
        ztMemory::unrefDelete(old);
    stateFlags |= ZTTEX_STATE_LEVELS_CHANGED;
    changeCount++;
}

ztTexture *ztTexture::getLevel(int level) const
{
    // The detail level is answered first, so an unset level and the stored detail level both lead
    // to the detail texture. A level past the end of the list gives NULL, and so does a slot whose
    // unheld texture has been destroyed.
    if (level == kUnset || level == detailLevel)
        return detailTex;
    if (level < 0 || levelTexs == NULL || level >= levelTexs->getNum())
        return NULL;
    return (ztTexture *)levelTexs->get(level);
}

void ztTexture::setSpline(int kind, const ztVec2 *points, float clamp)
{
    if (kind != 2 && kind != 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setSpline() - bad spline type %d.", kind);
        return;
    }
    (kind == 2 ? spline2Clamp : spline3Clamp) = clamp;
    ztVec2 *inUse = kind == 2 ? spline2 : spline3;
    ztVec2 *given = kind == 2 ? spline2Given : spline3Given;
    float effective = clamp;
    // A clamp of -1 or the unset value asks for a derived one: 0 for kind 2, and for kind 3 the y
    // of the last point, taken from the curve in use when no points are passed. The default third
    // curve would give 0.75.
    if (clamp == -1.0f || clamp == kUnsetF)
        effective = kind == 2 ? 0.0f : (points ? points[3].vec[1] : inUse[3].vec[1]);
    // One effective clamp serves both kinds, so the latest call decides it. The clamps as given
    // are kept apart for getSpline.
    splineClamp = effective;
    if (points != NULL) {
        // A single x above zero marks all four points as the old style, in which magnification was
        // counted upwards.
        bool oldStyle = false;
        for (int i = 0; i < 4; i++)
            oldStyle = oldStyle || points[i].vec[0] > 0.0f;
        if (oldStyle) {
            ztNotify(ZT_NFY_INFO, ZT_NFY_USAGE,
                     "Ondra GL spline specification is obsolete - use OpenGL style");
            // Old values are scaled to the newer form. For kind 3 a point (2, 1.5) becomes (-2,
            // 0.75) and a clamp of 1.5 becomes 0.75. Kind 2 has its clamp halved as well but keeps
            // its y values.
            splineClamp *= 0.5f;
        }
        for (int i = 0; i < 4; i++) {
            float x = points[i].vec[0], y = points[i].vec[1];
            // The untouched point is stored beside the converted one, so getSpline returns exactly
            // what the application passed.
            given[i] = points[i];
            inUse[i].vec[0] = oldStyle ? -x : x;
            inUse[i].vec[1] = (oldStyle && kind == 3) ? y * 0.5f : y;
        }
        splinePointCount = 4;
    }
    changeCount++;
}

void ztTexture::getSpline(int kind, ztVec2 *points, float *clamp) const
{
    if (kind != 2 && kind != 3) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::getSpline() - bad spline type %d.", kind);
        return;
    }
    if (clamp)
        *clamp = kind == 2 ? spline2Clamp : spline3Clamp;
    if (points)
        for (int i = 0; i < 4; i++)
            points[i] = kind == 2 ? spline2Given[i] : spline3Given[i];
}

// ---------------------------------------------------------------- loads

void ztTexture::setLoadMode(int mode, int value)
{
    switch (mode) {
    case ZTTEX_LOAD_LIST:
        // Value 2 also needs subloading and turns it on through setFormat, as the base load mode
        // does below. Going back to 0 clears the list bits but leaves the subload flag set.
        if (value == 1) {
            modeFlags = (modeFlags & ~ZTTEX_MODE_LIST_MASK) | 1u;
        } else if (value == 2) {
            modeFlags = (modeFlags & ~ZTTEX_MODE_LIST_MASK) | 2u;
            setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
        } else if (value == 0 || value == kUnset) {
            modeFlags &= ~ZTTEX_MODE_LIST_MASK;
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::setLoadMode() - unknown value 0x%x for mode ZTTEX_LOAD_LIST\n.",
                     (unsigned int)value);
        }
        return;
    case ZTTEX_LOAD_BASE:
        if (value == 1) {
            modeFlags |= ZTTEX_MODE_BASE_LOAD;
            setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
        } else if (value == 0 || value == kUnset) {
            modeFlags &= ~ZTTEX_MODE_BASE_LOAD;
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::setLoadMode() - unknown value 0x%x for mode ZTTEX_LOAD_BASE\n.",
                     (unsigned int)value);
        }
        return;
    case ZTTEX_LOAD_SOURCE:
        // setLoadImage looks at loadSource to decide whether to take a reference, so the source
        // has to be set before the load image that belongs to it.
        if (value >= 1 && value <= 4) {
            loadSource = value;
            if (!hasTex(QV_TEXF_SUBLOAD))
                ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE,
                         "ztTexture::subload() not supported on this graphics hardware - can't "
                         "do non-image load source.");
            // Sets the flag directly and not through setFormat, which would print a second notice
            // on hardware without subloads.
            if (setFlag(modeFlags, ZTTEX_MODE_SUBLOAD, 1))
                changeCount++;
        } else if (value == 0 || value == kUnset) {
            loadSource = 0;
        } else {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::setLoadMode() - unknown value 0x%x for mode "
                     "ZTTEX_LOAD_SOURCE\n.",
                     (unsigned int)value);
        }
        return;
    case ZTTEX_LOAD_MODE4:
        loadMode4 = value;
        return;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::setLoadMode() - unknown mode %d.", mode);
        return;
    }
}

int ztTexture::getLoadMode(int mode) const
{
    switch (mode) {
    case ZTTEX_LOAD_LIST:
        return (int)(modeFlags & ZTTEX_MODE_LIST_MASK);
    case ZTTEX_LOAD_BASE:
        return (modeFlags & ZTTEX_MODE_BASE_LOAD) ? 1 : 0;
    case ZTTEX_LOAD_SOURCE:
        return loadSource;
    case ZTTEX_LOAD_MODE4:
        return loadMode4;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::getLoadMode() - unknown attr %d.", mode);
        return 0;
    }
}

// Target 0 is the origin in the source image and 1 the one in the texture. The third coordinate
// stays as it was, and moving an origin does not raise changeCount.
void ztTexture::setLoadOrigin(int which, int s, int t)
{
    if (which != 0 && which != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::loadOrigin() - unknown target %d.", which);
        return;
    }
    int *origin = which == 0 ? srcOrigin : dstOrigin;
    origin[0] = s;
    origin[1] = t;
}

void ztTexture::getLoadOrigin(int which, int *s, int *t) const
{
    if (which != 0 && which != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztTexture::loadOrigin() - unknown target %d.", which);
        return;
    }
    const int *origin = which == 0 ? srcOrigin : dstOrigin;
    if (s)
        *s = origin[0];
    if (t)
        *t = origin[1];
}

void ztTexture::setLoadSize(int s, int t)
{
    // A side larger than the image's is ignored and its former value stays: with a 256 by 256
    // image, (512, 128) changes only t. The image must therefore be set first, as a fresh texture
    // has sides of 0 and takes no positive load size.
    if (s <= size[0])
        loadSize[0] = s;
    if (t <= size[1])
        loadSize[1] = t;
    // The flag follows the stored sides, not the arguments, so a side that was just ignored counts
    // with its former value.
    if (loadSize[0] == 0 && loadSize[1] == 0)
        modeFlags |= ZTTEX_MODE_ZERO_LOAD;
    else
        modeFlags &= ~ZTTEX_MODE_ZERO_LOAD;
}

void ztTexture::getLoadSize(int *s, int *t) const
{
    if (s)
        *s = loadSize[0];
    if (t)
        *t = loadSize[1];
}

namespace {

// The record holds slots 1, 2, 3, 0 in this order.
int loadValIndex(int slot) { return (slot + 3) % 4; }

} // namespace

// The value goes into the record qv_getStateTexData returns and not into a field of the texture,
// so copy and compare do not see it. Slot 0 lands at index (0 + 3) % 4 = 3.
void ztTexture::setLoadVal(int slot, void *value)
{
    if (slot < 0 || slot > 3)
        return;
    void **record = qv_getStateTexData(1);
    if (record == NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztTexture::setLoadVal - Could not get texture data off ztState. Is this the "
                 "draw process?  Has ztState been initalized?");
        return;
    }
    record[loadValIndex(slot)] = value;
}

void *ztTexture::getLoadVal(int slot) const
{
    if (slot < 0 || slot > 3)
        return NULL;
    void **record = qv_getStateTexData(0);
    return record ? record[loadValIndex(slot)] : NULL;
}

// ---------------------------------------------------------------- valid map

void ztTexture::setValidMap(ztTextureValidMap *map)
{
    // NULL drops the map. The map takes no part in copy or compare, and changing it does not raise
    // changeCount.
    if (map != validMap)
        replaceRef(validMap, map);
}

// ---------------------------------------------------------------- LOD

ztTexLOD *ztTexture::qv_ownLOD()
{
    // Made at the first LOD setting, so a texture that never had one keeps lod NULL. The reference
    // taken here is the one the destructor drops.
    if (lod == NULL) {
        lod = new (getArena()) ztTexLOD();
        ztMemory::ref(lod);
    }
    return lod;
}

void ztTexture::setLODRange(float min, float max)
{
    // The values are checked before the LOD object is made, so a refused call leaves the texture
    // as it was.
    if (!qvFiniteRange("ztTexture::setLODRange", min, max))
        return;
    if (qv_ownLOD() == NULL)
        return;
    // The two limits are set or unset together. A call with 2 and the default clears the flag,
    // warns, and stores the default for both.
    if (min == kUnsetF || max == kUnsetF) {
        modeFlags &= ~ZTTEX_MODE_OWN_RANGE;
        if (min != max) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::setLODRange - only one value was ZTTEX_DEFAULT - resetting "
                     "both min and max.");
            min = max = kUnsetF;
        }
    } else {
        modeFlags |= ZTTEX_MODE_OWN_RANGE;
    }
    lod->setRange(min, max);
}

void ztTexture::setLODBias(float s, float t, float r)
{
    if (!qvFiniteBias("ztTexture::setLODBias", s, t, r))
        return;
    if (qv_ownLOD() == NULL)
        return;
    // One default among the three resets them all: (0.5, default, 0) ends as three defaults with
    // the flag cleared. The warning is left out when all three were defaults to begin with.
    if (s == kUnsetF || t == kUnsetF || r == kUnsetF) {
        modeFlags &= ~ZTTEX_MODE_OWN_BIAS;
        if (!(s == kUnsetF && t == kUnsetF && r == kUnsetF)) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztTexture::setLODBias - only one value was ZTTEX_DEFAULT - resetting all "
                     "bias values.");
            s = t = r = kUnsetF;
        }
    } else {
        modeFlags |= ZTTEX_MODE_OWN_BIAS;
    }
    lod->setBias(s, t, r);
}

void ztTexture::getLODRange(float *min, float *max) const
{
    // The flag decides, not the mere presence of the object, because lod stays in place after its
    // values were reset.
    bool own = (modeFlags & ZTTEX_MODE_OWN_RANGE) && lod != NULL;
    if (min)
        *min = own ? lod->range[0] : kUnsetF;
    if (max)
        *max = own ? lod->range[1] : kUnsetF;
}

void ztTexture::getLODBias(float *s, float *t, float *r) const
{
    bool own = (modeFlags & ZTTEX_MODE_OWN_BIAS) && lod != NULL;
    float *out[3] = {s, t, r};
    for (int i = 0; i < 3; i++)
        if (out[i])
            *out[i] = own ? lod->bias[i] : kUnsetF;
}

// ---------------------------------------------------------------- estimates

long long ztTexture::nextPowerOfTwo(long long n)
{
    // 2^62 is the largest power of two a long long holds.
    long long p = 1;
    // 300 gives 512, 256 stays 256, and 0 or less gives 1, so a side without a size still counts
    // as one texel. The second test ends the loop before a shift would overflow.
    while (p < n && p < (1LL << 62))
        p <<= 1;
    return p;
}

namespace {

// An estimate in bytes, at most the largest long long.
long long estimateBytes(double bytes)
{
    // Converting a double of 2^63 or more to long long is undefined, so the cap comes before the
    // cast. The callers multiply in double because the product of large sides could overflow an
    // integer.
    return bytes >= 0x1p63 ? LLONG_MAX : (long long)bytes;
}

} // namespace

// Bytes one texel is reckoned to take, going by the requested or estimated format. GL_RGB12 counts
// 6 like GL_RGBA12, although its 36 bits would fit in 4.5, and a format not listed counts 4.
int ztTexture::qv_getTexelSize() const
{
    switch (getFormat(ZTTEX_INTERNAL_FORMAT)) {
    case GL_LUMINANCE8:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
    case GL_INTENSITY16:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGBA4:
    case GL_RGB5_A1:
        return 2;
    case GL_RGB12:
    case GL_RGBA12:
        return 6;
    default:
        return 4;
    }
}

long long ztTexture::qv_getMemUse() const
{
    int bytes;
    switch (getFormat(ZTTEX_INTERNAL_FORMAT)) {
    case GL_LUMINANCE8:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
    case GL_INTENSITY16:
    case GL_RGB5:
    case GL_RGBA4:
        bytes = 2;
        break;
    case GL_RGB12:
    case GL_RGBA12:
        bytes = 6;
        break;
    default:
        bytes = 4;
        break;
    }
    // Width and height are rounded up to powers of two, the depth is not. An image of 100 by 60 at
    // 2 bytes counts as 128 * 64 * 2 = 16384, and with mipmaps as 21845.
    double mem = (double)bytes * (double)nextPowerOfTwo(size[0]) *
                 (double)nextPowerOfTwo(size[1]) * (double)(size[2] > 1 ? size[2] : 1);
    // Each level of a 2D texture has a quarter of the texels of the one above it, and 1 + 1/4 +
    // 1/16 and so on approaches 4/3.
    if (minFilter & ZTTEX_MIPMAP)
        mem *= 1.3333334f;
    return estimateBytes(mem);
}

long long ztTexture::qv_calcTexLoadSize(int s, int t, int r, int level) const
{
    double bytes;
    int format = getFormat(ZTTEX_INTERNAL_FORMAT);
    switch (format) {
    case GL_LUMINANCE8_ALPHA8:
        // Where sized formats are missing, a single component is estimated as
        // GL_LUMINANCE8_ALPHA8. Only one byte a texel is sent for it, so the load counts half of
        // what the stored format suggests.
        bytes = components == 1 ? 1.0 : 2.0;
        break;
    case GL_LUMINANCE12_ALPHA4:
    case GL_INTENSITY16:
    case GL_RGB5:
    case GL_RGBA4:
        bytes = 2.0;
        break;
    case GL_RGB12:
        // Three channels of 12 bits make 36 bits, or 4.5 bytes, which is why the byte count is a
        // double here.
        bytes = 4.5;
        break;
    case GL_RGBA12:
        bytes = 6.0;
        break;
    default:
        bytes = 4.0;
        break;
    }
    double load = bytes * (double)nextPowerOfTwo(s) * (double)nextPowerOfTwo(t) *
                  (double)(loadSize[2] > 0 ? r : 1);
    // The share of the smaller levels is added only when all levels are loaded at once. The
    // estimate for a single level covers the given sides alone.
    if (level == ZTTEX_LEVEL_ALL && (minFilter & ZTTEX_MIPMAP))
        load *= 1.3333334f;
    return estimateBytes(load);
}
