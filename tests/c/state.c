/* Geometry states, context states, current matrices and GL object ids
 * through the flat interface, from C. Nothing here needs a GL context. */
#include <qv.h>

/* Counts the runs of post. The callback is only stored and read back, so main expects this still
   to be 0 at the end. */
static int posts = 0;

static int post(ztGeoState *g, void *data)
{
    (void)g;
    (void)data;
    posts++;
    return 0;
}

int main(void)
{
    ztState *state, *other;
    ztGeoState *g, *h;
    ztList *table;
    ztFog *fog;
    ztMatrix m, inv;
    ztGStateFuncType pre = NULL, got = NULL;
    void *data = NULL;
    float offset[4] = {1, 2, 3, 4}, out[4];
    int stamp = 0, id;

    qvInit();
    ztInitState(NULL);
    state = ztNewState(NULL);
    /* Creating a state also makes it the current one, with no call to ztSelectState. */
    if (ztGetCurState() != state || ztGetStateClassType() == NULL)
        return 1;

    g = ztNewGState(NULL);
    h = ztNewGState(NULL);
    ztGStateMode(g, ZTSTATE_CULLFACE, ZTCF_BACK);
    ztGStateVal(g, ZTSTATE_ALPHAREF, 0.5f);
    ztGStateMultiVal(g, 0, offset);
    /* h never sets the cull mode. Its current value is therefore the default, ZTCF_OFF, while
       combining it with g yields g's ZTCF_BACK. */
    if (ztGetGStateMode(g, ZTSTATE_CULLFACE) != ZTCF_BACK ||
        ztGetGStateCurMode(h, ZTSTATE_CULLFACE) != ZTCF_OFF ||
        ztGetGStateCombinedMode(h, ZTSTATE_CULLFACE, g) != ZTCF_BACK)
        return 2;
    /* Token 0 holds the four offsets, and a single-value read gives the first, 1.0. Combining g
       with h keeps 0.5, because g sets the alpha reference itself. */
    if (ztGetGStateVal(g, ZTSTATE_ALPHAREF) != 0.5f || ztGetGStateCurVal(g, 0) != 1.0f ||
        ztGetGStateCombinedVal(g, ZTSTATE_ALPHAREF, h) != 0.5f)
        return 3;
    if (ztGetGStateMultiVal(g, 0, out) != 4 || out[2] != 3.0f ||
        ztGetGStateCurMultiVal(h, 0, out) != 4 || out[2] != 0.0f)
        return 4;

    /* An attribute is held by the state; one of another class is refused. */
    fog = ztNewFog(NULL);
    /* A list serves as the object of the wrong class. Its count stays 0 after the refusal, and it
       is used again below as the table of geometry states. */
    table = ztNewList(4, 1, NULL);
    ztGStateAttr(g, ZTSTATE_FOG, fog);
    ztGStateAttr(g, ZTSTATE_FOG, table);
    if (ztGetGStateAttr(g, ZTSTATE_FOG) != (void *)fog || ztGetRef(fog) != 1 ||
        ztGetRef(table) != 0 || ztGetGStateCurAttr(h, ZTSTATE_FOG) != NULL ||
        ztGetGStateCombinedAttr(h, ZTSTATE_FOG, g) != (void *)fog)
        return 5;
    /* Handing the mode back to inheritance sets its bit in the mask, although g gave it a value
       earlier. */
    ztGStateInherit(g, ZTSTATE_CULLFACE);
    if ((ztGetGStateInherit(g) & ZTSTATE_CULLFACE) == 0)
        return 6;
    /* g is passed as its own callback data, which gives the read-back a known pointer to compare
       with. */
    ztGStateFuncs(g, NULL, post, g);
    ztGetGStateFuncs(g, &pre, &got, &data);
    if (pre != NULL || got != post || data != (void *)g)
        return 7;
    ztMakeBasicGState(h);
    if (ztGetGStateMode(h, ZTSTATE_SHADEMODEL) != ZTSM_GOURAUD)
        return 8;

    /* With h as the single entry, index 0 finds it and index 1 answers NULL. Applying a table does
       not make any geometry state current. */
    ztAdd(table, h);
    ztApplyGStateTable(table);
    if (ztGetCurGStateTable() != table || ztGetCurIndexedGState(0) != h ||
        ztGetCurIndexedGState(1) != NULL || ztGetCurGState() != NULL)
        return 9;
    /* Takes the table out of use before it is deleted below. */
    ztApplyGStateTable(NULL);

    ztOverride(ZTSTATE_FOG, 1);
    if (ztGetOverride() != ZTSTATE_FOG)
        return 10;
    ztPushState();
    ztPopState();
    ztFlushState();

    /* A second context shares the first one's names. */
    other = ztNewState(NULL);
    ztAttachState(state, other);
    /* Creating a state makes it current, so the first one is selected again before the matrix
       calls, which act on the current state. */
    ztSelectState(state);
    if (ztGetCurState() != state)
        return 11;

    ztMakeEulerMat(&m, 30, 20, 10);
    ztModelMat(&m);
    ztGetInvModelMat(&inv);
    /* The matrix is a pure rotation, whose inverse is its transpose: row 0, column 1 of the
       inverse must equal row 1, column 0 of m. */
    if (inv.mat[0][1] != m.mat[1][0])
        return 12;
    ztPixScale(2.0f);
    if (ztGetPixScale() != 2.0f)
        return 13;

    /* _ztNewId also sets the stamp to 1. The first _ztDirtCheck for that id and stamp answers 1
       and the repeat answers 0, so the order of the two calls matters. */
    id = _ztNewId(ztGetGStateClassType(), &stamp);
    if (id < 2048 || stamp != 1 || _ztDirtCheck(id, stamp) != 1 || _ztDirtCheck(id, stamp) != 0)
        return 14;
    _ztDelId(id, ztGetGStateClassType());

    qvDelete(g);
    qvDelete(h);
    qvDelete(table);
    qvDelete(other);
    qvDelete(state);
    /* Deleting the current state leaves none current, rather than a pointer to the deleted object. */
    if (ztGetCurState() != NULL || posts != 0)
        return 15;
    return 0;
}
