/* Pipe video channels and multiprocess clip textures from C: a pipe
 * video channel's dynamic video resolution settings, a master and slave
 * pair of multiprocess clip textures on the pipe with their settings
 * read back, and a NULL object refused by each kind. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Configures a pipe video channel and a linked pair of multiprocess clip textures on one pipe,
   reading the settings back. Settings made on the master are read through the slave, so the link
   is made before them. clipTexture gives each of the two its own texture. count keeps refused NULL
   objects apart from other warnings, which must stay at zero throughout. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztPipeVideoChannel*.") != NULL ||
        strstr(data->emsg, "() NULL ztMPClipTexture*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

static ztClipTexture *clipTexture(void)
{
    ztClipTexture *ct = ztNewClipTexture(NULL);
    ztImageTile *proto = ztNewImageTile(NULL);
    int l;
    ztClipTextureVirtualSize(ct, 64, 64, 1);
    ztClipTextureClipSize(ct, 16);
    ztTexImage((ztTexture *)ct, NULL, 3, 16, 16, 1);
    ztImageTileSize(proto, 4, 4, 1);
    /* The three levels halve in size: 64, 32 and 16, the last matching the clip size. */
    for (l = 0; l < 3; l++) {
        ztImageCache *c = ztNewImageCache(NULL);
        ztImageCacheImageSize(c, 64 >> l, 64 >> l, 1);
        ztImageCacheProtoTile(c, proto);
        ztImageCacheTexSize(c, 16, 16, 1);
        ztImageCacheMemRegionSize(c, 4, 4, 1);
        ztClipTextureLevel(ct, l, (ztObject *)c);
    }
    /* The prototype tile must live until the last cache has been set up from it; deleting it
       inside the loop would break the later levels. */
    qvDelete(proto);
    return ct;
}

int main(void)
{
    ztPipe *pipe;
    ztPipeVideoChannel *pvc;
    ztMPClipTexture *master, *slave;
    float v[6], lo = 0, hi = 0;
    int s = 0, t = 0, r = 0;

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    /* Installed after start-up, so warnings given by ztInit and ztConfig are not counted. */
    ztNotifyHandler(count);
    pipe = ztGetPipe(0);

    pvc = ztNewPVChan(pipe);
    if (pvc == NULL || ztGetPVChanPipe(pvc) != pipe || ztGetPVChanDVRMode(pvc) != 0 ||
        !ztIsOfType(pvc, ztGetPVChanClassType()))
        return 2;
    ztPVChanDVRMode(pvc, 2);
    /* The second and third values go in as 0.9 and 0.7 but are read back as 0.7 and then 0.9, so
       the getter's order differs from this one. */
    ztPVChanStressFilter(pvc, 0.5f, 0.9f, 0.7f, 0.25f, 0.1f, 4.0f);
    ztPVChanMaxDecScale(pvc, 0.125f, 0.25f);
    ztPVChanStress(pvc, 2.0f);
    ztGetPVChanStressFilter(pvc, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    /* The channel was never added to a window, hence the index of -1. */
    if (ztGetPVChanDVRMode(pvc) != 2 || v[0] != 0.5f || v[1] != 0.7f || v[2] != 0.9f ||
        v[5] != 4.0f || ztGetPVChanStress(pvc) != 2.0f || ztGetPVChanPWinIndex(pvc) != -1)
        return 3;
    ztGetPVChanMaxDecScale(pvc, &v[0], &v[1]);
    if (v[0] != 0.125f || v[1] != 0.25f)
        return 4;

    master = ztNewMPClipTexture();
    slave = ztNewMPClipTexture();
    ztMPClipTextureClipTexture(master, clipTexture());
    ztMPClipTextureClipTexture(slave, clipTexture());
    ztMPClipTextureMaster(slave, master);
    ztAddMPClipTexture(pipe, master);
    ztAddMPClipTexture(pipe, slave);
    ztMPClipTextureCenter(master, 16, 32, 0);
    ztMPClipTextureLODRange(master, 1.0f, 4.0f);
    ztMPClipTextureDTRFadeCount(master, 7);
    if (ztGetMPClipTextureMaster(slave) != master || ztGetMPClipTextureMaster(master) != NULL ||
        ztGetMPClipTextureSlaves(master) == NULL || ztGetPipeNumMPClipTextures(pipe) != 2 ||
        ztGetMPClipTexturePipe(slave) != pipe)
        return 5;
    /* The slave answers its master's shared settings. */
    ztGetMPClipTextureCenter(slave, &s, &t, &r);
    ztGetMPClipTextureLODRange(slave, &lo, &hi);
    if (s != 16 || t != 32 || r != 0 || lo != 1.0f || hi != 4.0f ||
        ztGetMPClipTextureDTRFadeCount(slave) != 7 || ztMPClipTextureIsRecording(slave) != 0)
        return 6;
    /* A driver without a clip texture applies its file steps only. */
    ztApplyMPClipTexture(ztNewMPClipTexture());
    /* Covers all the calls since the handler was installed, including the apply without a clip
       texture. */
    if (otherWarnings != 0)
        return 7;

    /* A NULL object is refused by each kind. */
    ztPVChanDVRMode(NULL, 2);
    /* The failure answer depends on the function: -1, NULL, or 0 for the DTR mode. A wrong answer
       ends the chain before the remaining calls run. */
    if (ztGetPVChanStress(NULL) != -1.0f || ztIsPVChanBound(NULL) != -1 ||
        ztGetPVChanPipe(NULL) != NULL || ztGetMPClipTextureInvalidBorder(NULL) != -1 ||
        ztGetMPClipTextureTexLoadTime(NULL) != -1.0f || ztGetMPClipTextureDTRMode(NULL) != 0)
        return 8;
    ztApplyMPClipTexture(NULL);
    /* Four calls refused a video channel and four a clip texture, counting the first setter and
       the last apply. */
    if (nullObjects != 8 || otherWarnings != 0)
        return 9;
    printf("ok\n");
    return 0;
}
