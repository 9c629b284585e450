// Intersection of a segment set with the terrain's finest resident
// surface: a breadth-first descent of the face forest, level by level,
// into the faces whose boxes a remaining segment crosses; triangles are
// tested only at the bottom of a descent, and each accepted hit shortens
// its segment (by default), so later tests can only find nearer hits.
#include <ztTerrain.h>

#include <ztHit.h>
#include <ztSegSet.h>

#include "terrain/search.h"
#include "terrain/terrainpriv.h"

using namespace zt_terrain;

namespace {

// The state of one intersection.
struct IsectTrav {
    ztSegSet *segset;
    ztSeg working[ZT_MAX_SEGS]; // clipped copies of the segments
    ztSeg *segs[ZT_MAX_SEGS];   // NULL: inactive or finished
    float pads[ZT_MAX_SEGS];    // the growth of the boxes each meets
    int numActive;
    ztHit *hits[ZT_MAX_SEGS];   // the first record of each segment's list
    ztHit *spare;
};

} // namespace

// One level of the descent over the faces of `lists`; answers false when
// a discriminator stopped the whole intersection.
static bool isectLevel(ztTerrain &t, IsectTrav &trav, LevelLists &lists, const ztBox *boxes)
{
    ztHit *spare = trav.spare;
    spare->gset = NULL;
    spare->string = NULL;
    const int mode = trav.segset->segMode;
    for (const int f : lists.current()) {
        const ztTerrainFace &face = t.faces[f];
        bool expanded = false;
        for (int i = 0; i < ZT_MAX_SEGS && trav.numActive > 0 && !expanded; i++) {
            ztSeg *s = trav.segs[i];
            if (s == NULL)
                continue;
            if (!mayReach(boxes[f], s, trav.pads[i]))
                continue;
            if (t.areChildrenPagedIn(f)) {
                bool any = false;
                for (int c : face.child)
                    if (followChild(f, c, t.numFaces)) {
                        any = true;
                        if (!(t.faces[c].m & ZTASD_FACE_NOQUERY))
                            lists.add(c);
                    }
                if (any) {
                    expanded = true;
                    continue;
                }
            }
            const ztVec3 &q0 = t.verts[face.vert[0]].v0, &q1 = t.verts[face.vert[1]].v0,
                         &q2 = t.verts[face.vert[2]].v0;
            float d;
            if (!ztTriIsectSeg(q0, q1, q2, s, &d))
                continue;
            spare->point.addScaled(s->pos, d, s->dir);
            spare->status = ZTHITF_HIT | ZTHITF_POINT | ZTHITF_PRIM | ZTHITF_TRI | ZTHITF_VERTS;
            spare->segIndex = i;
            spare->segSet = trav.segset;
            spare->setUserData(trav.hits[i]->getUserData());
            spare->seg = *s;
            spare->triVerts[0] = q0;
            spare->triVerts[1] = q1;
            spare->triVerts[2] = q2;
            spare->triIndex = 0;
            spare->primIndex = 0;
            spare->reserved = f;
            if (mode & ZTSS_NORMALS) {
                spare->status |= ZTHITF_NORMAL;
                spare->normal.cross(q1 - q0, q2 - q0);
                spare->normal.normalize();
            }
            const ztSegSetDiscFunc disc = trav.segset->discriminator;
            const int answer = disc != NULL ? disc(spare) : ZTDISC_CLIP_END;
            if (answer & ZTDISC_IGNORE)
                continue;
            ztHit *r = trav.hits[i];
            r->qv_copyResult(spare);
            r->setUserData(spare->getUserData());
            r->reserved = spare->reserved;
            if (answer & ZTDISC_CLIP_END) {
                trav.working[i].clip(s, 0, d);
                trav.segs[i] = &trav.working[i];
            } else if (answer & ZTDISC_CLIP_START) {
                trav.working[i].clip(s, d, s->length);
                trav.segs[i] = &trav.working[i];
            }
            if ((answer & 0xf) == ZTDISC_STOP) {
                if (answer & ZTDISC_ALL)
                    return false;
                trav.segs[i] = NULL;
                trav.numActive--;
            }
        }
    }
    return true;
}

int ztTerrain::isect(ztSegSet *segset, ztHit **hits[])
{
    if (segset == NULL || hits == NULL)
        return 0;
    const int mode = segset->segMode;
    if (!(mode & (ZTSS_TRIS | ZTSS_BOX)) ||
        (mode & (ZTSS_CULL_BACK | ZTSS_CULL_FRONT)) == (ZTSS_CULL_BACK | ZTSS_CULL_FRONT))
        return 0;
    ztHits::reset(segset, hits);
    ztBox whole;
    getBBox(&whole);
    IsectTrav trav;
    trav.segset = segset;
    trav.numActive = 0;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        trav.segs[i] = NULL;
        trav.hits[i] = NULL;
        if (!((segset->activeSegs >> i) & 1u))
            continue;
        trav.hits[i] = hits[i][0];
        trav.segs[i] = &segset->segments[i];
        trav.pads[i] = reachPad(whole, trav.segs[i]);
        trav.numActive++;
        trav.hits[i]->status = 0;
        trav.hits[i]->setUserData(segset->segUserData);
    }
    trav.spare = ztHits::getSpareHitAtom();

    const ztBox *boxes = getFaceBBoxes();
    if (trav.numActive > 0 && faces != NULL && verts != NULL && boxes != NULL &&
        zt_checkForest()) {
        LevelLists lists(*this, numFaces);
        for (int f = 0; f < numBaseFaces && f < numFaces; f++)
            if (!(faces[f].m & ZTASD_FACE_NOQUERY))
                lists.add(f);
        while (lists.advance() && trav.numActive > 0)
            if (!isectLevel(*this, trav, lists, boxes))
                break;
    }

    int count = 0;
    for (int i = 0; i < ZT_MAX_SEGS; i++) {
        ztHit *r = trav.hits[i];
        if (r == NULL)
            continue;
        r->segSet = segset;
        r->gset = NULL;
        r->string = NULL;
        if (r->status & ZTHITF_HIT)
            count++;
    }
    return count;
}
