/* The OpenFlight loader's behaviour interface from C, as an outside engine
 * uses it: filters made for a DCS and a switch, fields linked, values put
 * and read back, the link word, a link graph on a root node and the
 * engine's memory calls. */
#include <qv.h>
#include <zt.h>
#include <ztflt.h>

#include <string.h>

int main(void)
{
    ztDCS *dcs;
    ztSwitch *sw;
    ztGroup *g;
    fltDOFCb *dof;
    fltSwitchCb *swr;
    fltKeyTable *table;
    ztMatrix m;
    float v, got;
    int i;

    ztInit();
    ztConfig();
    ztdInitConverter_flt();

    /* A DOF of x translation -1..2 (limited) and yaw -10..10 (limited),
     * in a file whose unit multiplier is 2. */
    dcs = ztNewDCS();
    dof = (fltDOFCb *)IMM_getmemoryz(sizeof *dof);
    if (dof == NULL)
        return 1;
    dof->xTrans[0] = -1, dof->xTrans[1] = 0.5f, dof->xTrans[2] = 2;
    dof->yaw[0] = -10, dof->yaw[2] = 10;
    dof->xScale[1] = dof->yScale[1] = dof->zScale[1] = 1;
    for (i = 0; i < 4; i++)
        dof->inMat[5 * i] = dof->outMat[5 * i] = 1;
    dof->limitFlags[0] = 0x01 | 0x20;
    fltNodeUserData((ztNode *)dcs, fltNewFilterDofHndl(fltNewFilterDof(dcs, dof, NULL, 2.0)));
    if (fltNodeLinkField((ztNode *)dcs, 1546) != 1 || fltNodeLinkField((ztNode *)dcs, 1558) != 1)
        return 2;
    v = 0.75f; /* 1.5 after the unit */
    if (VKSRCHD_PutLinkValue((ztNode *)dcs, 1546, &v) != 1 ||
        VKSRCHD_GetLinkValue((ztNode *)dcs, 1574, &got) != 1 || got != 1.5f)
        return 3;
    ztGetDCSMat(dcs, &m);
    if (m.mat[3][0] != 1.5f)
        return 4;
    v = 3; /* 6, clamped to 2 */
    VKSRCHD_PutLinkValue((ztNode *)dcs, 1546, &v);
    v = 45;
    VKSRCHD_PutLinkValue((ztNode *)dcs, 1558, &v);
    VKSRCHD_GetLinkValue((ztNode *)dcs, 1579, &got);
    ztGetDCSMat(dcs, &m);
    if (got != 10 || m.mat[3][0] != 2 || !(m.mat[0][1] > 0.17f && m.mat[0][1] < 0.18f))
        return 5;
    if (fltNodeLink((ztNode *)dcs, 42) != 1 || fltGetNodeLink((ztNode *)dcs) != 42)
        return 6;

    /* A switch of three masks showing the second. */
    sw = ztNewSwitch();
    for (i = 0; i < 3; i++)
        ztAddChild((ztGroup *)sw, (ztNode *)ztNewGroup());
    swr = (fltSwitchCb *)IMM_getmemoryz(FLT_SWITCH_CB_BYTES(3));
    if (swr == NULL)
        return 7;
    swr->wordsPerMask = 1, swr->numMasks = 3, swr->curMask = 1;
    fltNodeUserData((ztNode *)sw, fltNewFilterSwhHndl(fltNewFilterSwh(sw, swr, NULL)));
    v = 9;
    if (fltNodeLinkField((ztNode *)sw, FLT_FIELD_SWITCH) != 1 ||
        VKSRCHD_PutLinkValue((ztNode *)sw, FLT_FIELD_SWITCH, &v) != 1 ||
        ztGetSwitchVal(sw) != 3)
        return 8;
    if (VKSRCHD_PutLinkValue((ztNode *)sw, FLT_FIELD_SWITCH, NULL) != 1 || ztGetSwitchVal(sw) != 0)
        return 9;

    /* A plain group has no filter. */
    g = ztNewGroup();
    if (fltNodeLinkField((ztNode *)g, 1546) != 0 || fltNodeLink((ztNode *)g, 1) != 0 ||
        VKSRCHD_PutLinkValue((ztNode *)g, 1546, &v) != 0 ||
        VKSRCHD_GetLinkValue((ztNode *)g, 1546, &got) != 0)
        return 10;

    /* A link graph kept on the root: the table stays the engine's. */
    table = (fltKeyTable *)IMM_getmemoryz(sizeof *table);
    if (table == NULL || fltGetRootNodeLinkGraph((ztNode *)g) != NULL)
        return 11;
    table->data = (uint8_t *)IMM_getmemory(16);
    memset(table->data, 7, 16);
    fltRootNodeLinkGraph((ztNode *)g, table);
    if (fltGetRootNodeLinkGraph((ztNode *)g) != table->data)
        return 12;
    ztDelete(g);
    if (table->data[15] != 7)
        return 13;
    IMM_freememory(table->data);
    IMM_freememory(table);
    IMM_freememory(NULL);
    if (fltConvBehaviors(NULL) != NULL || fltConvClipPlane(NULL) != NULL)
        return 14;

    ztDelete(dcs);
    ztDelete(sw);
    return 0;
}
