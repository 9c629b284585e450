// What the light-point state's files share: the frame of a lobe about a
// normal (the pre-pass and the shape texture) and the fog's visibility
// (the pre-pass and the range texture).
#ifndef QV_STATE_LPSTATE_H
#define QV_STATE_LPSTATE_H

#include <ztLPointState.h>
#include <ztState.h>

// The lobe's frame about the unit normal n: frame[0] its horizontal axis,
// frame[1] its axis, frame[2] its vertical axis, turned by the state's
// roll about the axis when the roll is not 0.
void qvLobeFrame(const ztLPointState &lps, const ztVec3 &n, ztVec3 frame[3]);

// The components of v along a lobe frame, in the order
// qv_calcDirectionalIntensity takes them.
inline ztVec3 qvInFrame(const ztVec3 &v, const ztVec3 frame[3])
{
    return ztVec3(v.dot(frame[0]), v.dot(frame[1]), v.dot(frame[2]));
}

// The viewer's direction (its Y axis) in model coordinates, unit length;
// the inverse model matrix must be up to date.
inline ztVec3 qvViewDirInModel()
{
    const ztVec3 row(_ztViewMat_.mat[1][0], _ztViewMat_.mat[1][1], _ztViewMat_.mat[1][2]);
    ztVec3 dir;
    dir.xformVec(row, _ztInvModelMat_);
    dir.normalize();
    return dir;
}

// The fog's visibility (1 clear, 0 opaque) at eye distance fd: 0 from the
// effective opaque range on, 1 up to the effective onset, the fog's table
// between (its index kept inside the table).
inline float qvFogVisibility(const ztFog *fog, float fd)
{
    if (fd >= fog->effOpaque)
        return 0.0f;
    if (!(fd > fog->effOnset) || fog->table == NULL)
        return 1.0f;
    const float u = (fd - fog->effOnset) * (ZTFOG_TABLE_SIZE - 1) * fog->invSpan;
    int k = 0;
    if (u >= (float)(ZTFOG_TABLE_SIZE - 1))
        k = ZTFOG_TABLE_SIZE - 1;
    else if (u > 0.0f)
        k = (int)u;
    return fog->table[k];
}

#endif
