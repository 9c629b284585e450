// Image caches in several GL name spaces. Each name space (an unshared
// context, or the contexts of a share group) holds a copy of the
// destination texture of its own, and an apply loads into the copy of the
// context current then. The cache numbers the texture regions its updates
// leave (generations), and each name space records the generation its
// copy holds as the stamp of a GL object id of the cache's own, so that
// the record goes with the name space. An apply in a name space whose copy
// is behind loads what the copy lacks: from the region it holds when that
// is one of the cache's last few, else the whole region. A copy whose
// texture was formatted again since the cache loaded it (a setting of the
// texture changed) holds none of it.
#include <ztImageCache.h>
#include <ztState.h>
#include <ztTexture.h>

#include "state/hooks.h"

#include <GL/glx.h>

struct ztImageCache::HeldCopies {
    static const int kKept = 4;
    int id = 0;  // the GL object id the name spaces record under
    // The id under which a name space records the change count of the
    // destination its copy held when the cache loaded it.
    int dstId = 0;
    int gen = 0; // the generation of the current texture region
    // How many generations' regions are known: region[k] is generation
    // gen - k's (s0, t0, s1, t1).
    int kept = 0;
    int region[kKept][4] = {};
};

namespace {

bool same(const int a[4], const int b[4])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

// Before the texture-region update: `was` gets the current region. In a
// name space whose copy is behind, the current region becomes the one the
// copy holds (empty when not known), so that the update loads what the
// copy lacks. Answers whether the loads go to a copy now: a GL context of
// a known name space is current, no display list records them, and the
// destination's size is known.
bool ztImageCache::catchUpHere(int was[4])
{
    was[0] = curTexRegOrg[0];
    was[1] = curTexRegOrg[1];
    was[2] = curTexRegOrg[0] + curTexRegSize[0];
    was[3] = curTexRegOrg[1] + curTexRegSize[1];
    if (copies == NULL)
        copies = new HeldCopies;
    HeldCopies &c = *copies;
    if (c.id == 0)
        c.id = _ztNewId(classType, &c.gen);
    if (c.dstId == 0) {
        int stamp = 0;
        c.dstId = _ztNewId(classType, &stamp);
    }
    // Invalidated, or a region set outside the updates (a new master, a
    // copy): no copy holds what it did.
    if ((clearFlags & ZTIC_CLEAR_TEXREGION) || (c.kept > 0 && !same(c.region[0], was)))
        c.kept = 0;
    if (qvListOpen() || ztCurGLNames == NULL || ztCurState == NULL ||
        glXGetCurrentContext() == NULL || texSize[0] <= 0 || texSize[1] <= 0)
        return false;
    // The first generation whose stamp the name space holds is the one its
    // copy holds (it holds none of the later ones), unless the copy was
    // formatted again since (or is about to be, by the loads).
    const bool reformatted = tex != NULL && _ztSharedIsDirty(c.dstId, tex->changeCount);
    for (int k = 0; k < c.kept && !reformatted; k++)
        if (!_ztSharedIsDirty(c.id, c.gen - k)) {
            curTexRegOrg[0] = c.region[k][0];
            curTexRegOrg[1] = c.region[k][1];
            curTexRegSize[0] = c.region[k][2] - c.region[k][0];
            curTexRegSize[1] = c.region[k][3] - c.region[k][1];
            return true;
        }
    curTexRegSize[0] = curTexRegSize[1] = 0;
    return true;
}

// After the update: a region other than the one before is a new
// generation, which the copy of this name space holds when `here`.
void ztImageCache::noteHeldRegion(bool here, const int was[4])
{
    HeldCopies &c = *copies;
    const int now[4] = {curTexRegOrg[0], curTexRegOrg[1], curTexRegOrg[0] + curTexRegSize[0],
                        curTexRegOrg[1] + curTexRegSize[1]};
    if (c.kept == 0 || !same(now, was)) {
        c.gen++;
        for (int k = HeldCopies::kKept - 1; k > 0; k--)
            for (int i = 0; i < 4; i++)
                c.region[k][i] = c.region[k - 1][i];
        for (int i = 0; i < 4; i++)
            c.region[0][i] = now[i];
        if (c.kept < HeldCopies::kKept)
            c.kept++;
    }
    if (here) {
        _ztSharedDirtCheck(c.id, c.gen);
        if (tex != NULL)
            _ztSharedDirtCheck(c.dstId, tex->changeCount);
    }
}

void ztImageCache::forgetCopies()
{
    if (copies == NULL)
        return;
    if (copies->id != 0)
        _ztDelId(copies->id, classType);
    if (copies->dstId != 0)
        _ztDelId(copies->dstId, classType);
    delete copies;
    copies = NULL;
}
