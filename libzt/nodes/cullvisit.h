// The cull visit's enter and leave in line for the walks that meet most
// nodes (geodes, groups and transforms): a plain node (no cull or draw
// callbacks, no sort, no counting) is tested against the frustum here,
// its bound carried by the culler's single-precision matrix, and a
// transform's level pushed and popped without the general visit.
#ifndef ZT_NODES_CULLVISIT_H
#define ZT_NODES_CULLVISIT_H

#include <ztChannel.h>
#include <ztCuller.h>
#include <ztFrustum.h>
#include <ztGenericMatrix.h>
#include <ztNode.h>
#include <ztVolume.h>

#include <xmmintrin.h>

__attribute__((always_inline)) inline int ztNode::zt_cullEnterInline(int mode, int parentResult, _ztCuller *culler,
                                      int statsEntry, CullVisit &v)
{
    if (__builtin_expect((flags & SPECIAL_CULL) != 0 || culler->statsMode != 0, 0))
        return zt_cullEnter(mode, parentResult, culler, statsEntry, v);
    if (!(culler->travMask[ZTTRAV_DRAW] & travMask[ZTTRAV_DRAW]))
        return ZTTRAV_NEXT;
    v.special = v.sorted = v.funcs = false;
    int result = 7; // what the untested bound answers: wholly inside
    if (mode & 1) {
        const ztChannel *chan = culler->chan;
        if (!(culler->travMask[ZTTRAV_CULL] & travMask[ZTTRAV_CULL])) {
            mode &= ~1;
        } else if (__builtin_expect((mode & (1 << 28)) != 0 || chan == NULL ||
                                        (chan->zt_getFlags() & ZTCHAN_F_CULL_PTOPE) != 0,
                                    0)) {
            result = zt_cullTest(mode, culler, ((unsigned int)parentResult >> 24) & 0x3f);
        } else {
            const unsigned int planes = ((unsigned int)parentResult >> 24) & 0x3f;
            const ztFrustum *frust = chan->zt_getViewFrust();
            if (culler->matDepth == 0) {
                result = frust->qv_contains(&bound, planes);
            } else {
                const ztGenericMatrix *top = culler->matStack.getTopGenericMatrix();
                if (top->type != ZTGM_SS) {
                    result = 3;
                } else {
                    // The centre through the matrix, each coordinate the
                    // same sum in the same order as a point transform.
                    const ztMatrix &m = top->mat4f;
                    const __m128 p =
                        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(bound.center[0]),
                                                                    _mm_loadu_ps(m.mat[0])),
                                                         _mm_mul_ps(_mm_set1_ps(bound.center[1]),
                                                                    _mm_loadu_ps(m.mat[1]))),
                                              _mm_mul_ps(_mm_set1_ps(bound.center[2]),
                                                         _mm_loadu_ps(m.mat[2]))),
                                   _mm_loadu_ps(m.mat[3]));
                    ztSphere s;
                    _mm_storeu_ps(reinterpret_cast<float *>(&s), p); // then the radius
                    s.radius = bound.radius * culler->zt_getLevelScale();
                    result = frust->qv_contains(&s, planes);
                }
            }
        }
        if (result & ZTVOL_INSIDE)
            mode &= ~1;
        else if (result == 0)
            return ZTTRAV_NEXT;
    }
    if (const CullXform *x = v.xform) {
        if (x->md)
            culler->pushXformd(*x->md, x->scale, x->hasScale, x->translateOnly);
        else
            culler->pushXform(*x->m, x->scale, x->hasScale, x->translateOnly);
    }
    v.result = result;
    v.mode = mode;
    return -1;
}

__attribute__((always_inline)) inline int ztNode::zt_cullLeaveInline(_ztCuller *culler, const CullVisit &v, bool stopped)
{
    if (__builtin_expect(v.special || v.funcs, 0))
        return zt_cullLeave(culler, v, stopped);
    if (v.xform && (!stopped || v.xform->popOnStop))
        culler->popXform();
    return stopped ? ZTTRAV_STOP : ZTTRAV_NEXT;
}

#endif
