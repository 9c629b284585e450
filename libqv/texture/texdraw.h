// What the formatting, loading and binding code of textures shares: the
// tables the current context keeps per texture id, the bound-texture
// entries, the pixel-store state of uploads and the recording rule of
// the commands that change which texture OpenGL has bound.
#ifndef QV_TEXTURE_TEXDRAW_H
#define QV_TEXTURE_TEXDRAW_H

#include <ztList.h>
#include <ztState.h>
#include <ztTexture.h>

#include "state/glnames.h"

#include <GL/gl.h>
#include <stdint.h>

namespace qvTex {

// The bound-texture entry of an idled texture. An entry is NULL, this
// marker, or the texture whose image the GL object holds.
inline void *idledEntry() { return (void *)(intptr_t)-1; }
inline ztTexture *entryTexture(void *e)
{
    return (e == NULL || e == idledEntry()) ? NULL : (ztTexture *)e;
}

// Entry `id` (a GL id) of a per-context table; NULL beyond it.
void *entry(const ztList *table, int id);
void setEntry(ztList *table, int id, void *value);

// The tables of the current context (NULL without one): the
// bound-texture table, the GL texture names and the display-list names.
ztList *boundTable();
ztList *texNameTable();
ztList *dlNameTable();

// A texture-name entry holds the GL name in its low 32 bits and the
// target the name was made for above them (0: not known). A display-list
// name entry holds the list's name in its low 32 bits. The GL objects of
// a destroyed texture go as state/glnames.h says; a dead entry names no
// texture.
using qvGLNames::isDead;
using qvGLNames::nameOf;
inline GLuint texName(int id)
{
    void *e = entry(texNameTable(), id);
    return isDead(e) ? 0 : nameOf(e);
}
inline unsigned int texNameTarget(int id)
{
    return (unsigned int)((uint64_t)(uintptr_t)entry(texNameTable(), id) >> 32);
}
inline void setTexName(int id, GLuint name, unsigned int target)
{
    setEntry(texNameTable(), id, (void *)(uintptr_t)((uint64_t)target << 32 | name));
}
inline GLuint dlName(int id)
{
    void *e = entry(dlNameTable(), id);
    return isDead(e) ? 0 : nameOf(e);
}
// The texture whose GL object `tex` draws with: a clip texture's apply
// texture (its master's, for a slave), else `tex` itself. `shared`, when
// given, tells whether other clip textures draw with that object too,
// each with a LOD range and bias of its own, so that a bind sends its own
// again.
ztTexture *drawnTexture(ztTexture *tex, bool *shared = nullptr);

// A texture being destroyed leaves the texture lists of the textures
// that set one: its entries become NULL.
void forgetFrame(ztTexture *tex);

// The largest side of a texture of `target` OpenGL takes, and the highest
// mipmap level it takes.
int maxSide(int target);
int topLevel(int target);
// The bound texture of `target` ends at level `last` (as far as OpenGL
// takes levels): levels that stop short of 1 x 1 leave it complete.
void endLevelsAt(int target, int last);

// Whether the texture feature word offers texture objects.
bool useTexObjects();

// While one lives, texel rows are read back to back (alignment 1) from
// rows `rowLength` texels long (0: the width of the upload), starting
// `skipPixels` texels and `skipRows` rows in; the caller's pixel-store
// state comes back when it goes.
class UnpackRows {
public:
    explicit UnpackRows(int rowLength = 0, int skipPixels = 0, int skipRows = 0,
                        int imageHeight = 0);
    ~UnpackRows();
    UnpackRows(const UnpackRows &) = delete;
    UnpackRows &operator=(const UnpackRows &) = delete;
};

// The GL format of a tile's memory format (a format or a component
// count).
inline GLenum memFormatGL(int format)
{
    switch (format) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return (GLenum)format;
    }
}

// Bytes of one texel of an external format and type; 0 when unknown.
int texelBytes(int extFormat, int type);
// Bytes a block must hold for a w x h x d image in these formats (0 when
// unknown, then nothing is checked); a border lies inside these sizes.
uint64_t imageBytes(int extFormat, int type, int w, int h, int d);
// false (with a warning naming `who` and the texture) when `data` is the
// start of a ztMemory block holding fewer than `need` bytes. Memory the
// application allocated otherwise is trusted.
bool holds(const void *data, uint64_t need, const char *who, const ztTexture *tex);

// A loaded texture on a platform that cannot load its mipmap levels: the
// warning, and the minification filter without mipmaps.
void dropMipmaps(ztTexture *tex);

// A command recorded into the open list that changes what OpenGL has
// bound: the list's shadow no longer knows the current texture, so the
// next apply is recorded in full.
void forgetRecordedTexture();

// The name a texture prints under.
inline const char *printName(const ztTexture *t)
{
    return t->getName() ? t->getName() : "(null)";
}

} // namespace qvTex

#endif
