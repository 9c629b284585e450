/* Earth/sky models from C: a tent clear for a channel, a cloud layer, a
 * ground fog and the layered fog texture; and each function refusing a
 * NULL earth/sky with its warning. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* The notify handler sorts warnings into these two counters, and main reads them at two points:
   after the valid calls otherWarnings must still be 0, and after the NULL calls nullObjects must
   be exactly 4. Each failed check returns its own exit code, and 0 means success. */
static int nullObjects = 0;
static int otherWarnings = 0;

static void count(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    /* The match is on the message's wording, with the calling function's name left out, so one
       test serves every function; a reworded message would count as an other warning. */
    if (strstr(data->emsg, "() NULL ztEarthSky*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

int main(void)
{
    ztEarthSky *esky;
    ztChannel *chan;
    ztFog *fog;
    const float elevations[2] = {0.0f, 2000.0f};
    const float heights[2] = {0.0f, 3000.0f}, densities[2] = {0.002f, 0.0001f};
    const uint8_t table[2] = {0, 255};
    float r, g, b, a, *got;
    uint8_t *bytes;
    int n;

    /* Installed before ztInit, so start-up warnings reach the counter too, which is why it is
       zeroed below. */
    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    otherWarnings = 0; /* start-up's notes on this machine */

    esky = ztNewESky();
    if (esky == NULL || ztGetESkyClassType() == NULL)
        return 2;
    chan = ztNewChan(ztGetPipe(0));
    ztChanESky(chan, esky);
    if (ztGetChanESky(chan) != esky)
        return 3;
    ztESkyMode(esky, ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_FULL_TENT);
    ztESkyMode(esky, ZTESKY_FOG_TEXTURE_PASS, 1);
    ztESkyAttr(esky, ZTESKY_CLOUD_BOTTOM, 1500.0f);
    ztESkyAttr(esky, ZTESKY_CLOUD_TOP, 2500.0f);
    ztESkyColor(esky, ZTESKY_COLOR_ZENITH, 0.1f, 0.2f, 0.5f, 1.0f);
    ztGetESkyColor(esky, ZTESKY_COLOR_ZENITH, &r, &g, &b, &a);
    if (ztGetESkyMode(esky, ZTESKY_CLEAR_METHOD) != ZTESKY_CLEAR_FULL_TENT ||
        ztGetESkyAttr(esky, ZTESKY_CLOUD_TOP) != 2500.0f || b != 0.5f)
        return 4;
    fog = ztNewFog(NULL);
    ztFogRange(fog, 0.0f, 400.0f);
    ztESkyFog(esky, ZTESKY_GROUND_FOG, fog);
    if (ztGetESkyFog(esky, ZTESKY_GROUND_FOG) != fog)
        return 5;
    ztESkyFogDensities(esky, 2, heights, densities);
    /* The densities are not asked for: NULL stands in for that output. */
    ztGetESkyFogDensities(esky, &n, &got, NULL);
    if (n != 2 || got[1] != 3000.0f)
        return 6;
    ztESkyFogTextureElevations(esky, 2, elevations);
    ztGetESkyFogTextureElevations(esky, &n, &got);
    if (n != 2 || got[1] != 2000.0f)
        return 7;
    /* The count is in table entries, not bytes: n comes back as 1 while bytes[1], the second byte,
       is 255. */
    ztESkyFogTextureColorTable(esky, 1, table);
    ztGetESkyFogTextureColorTable(esky, &n, &bytes);
    ztESkyLoadFogTextureColorTable(esky);
    if (n != 1 || bytes[1] != 255)
        return 8;
    ztESkyFogTexture(esky, NULL);
    /* With the texture set to NULL, this call must leave it NULL and raise no warning. */
    ztESkyMakeFogTexture(esky);
    if (ztGetESkyFogTexture(esky) != NULL)
        return 9;
    if (otherWarnings != 0) {
        fprintf(stderr, "%d warnings\n", otherWarnings);
        return 10;
    }

    /* Each function refuses a NULL earth/sky with its warning. */
    ztESkyMode(NULL, ZTESKY_CLEAR_METHOD, ZTESKY_CLEAR_PLAIN);
    ztESkyMakeFogTexture(NULL);
    if (ztGetESkyMode(NULL, ZTESKY_CLEAR_METHOD) != -1 || ztGetESkyFog(NULL, 380) != NULL)
        return 11;
    /* Four calls: two setters above and two getters in the condition, both of which have run if
       this line is reached. */
    if (nullObjects != 4 || otherWarnings != 0) {
        fprintf(stderr, "%d NULL-object warnings, %d others\n", nullObjects, otherWarnings);
        return 12;
    }
    /* Detach first, then delete the model before the fog it was given, so neither goes while still
       attached. */
    ztChanESky(chan, NULL);
    ztDelete(esky);
    ztDelete(fog);
    return 0;
}
