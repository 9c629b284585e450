/* The statistics overlay from C: a channel's overlay requested every
 * frame draws its green panel frame over the channel; a histogram drawn
 * from a layout record made in C; and each function refusing a NULL
 * object with its warning and no effect. */
#include <qv.h>
#include <zt.h>

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

static char lastWarning[256];
static int warnings = 0;

static void keep(ztNotifyData *data)
{
    if (data->severity != ZT_NFY_WARN)
        return;
    warnings++;
    snprintf(lastWarning, sizeof lastWarning, "%d %s", data->errorClass, data->emsg);
}

static ztChannel *channel;
static ztFrameStats *stats;

static void nullRecord(void)
{
    const float data[2] = {1.0f, 1.0f};
    drawStatsHistogram(NULL, 0.1f, 0.1f, 0.5f, 0.5f, "t", "c", 0, 2, 2.0f, data, 0, 0);
}
static void nullStats(void) { ztDrawFStats(NULL, channel); }
static void nullChannel(void) { ztDrawChanStats(NULL); }

int main(void)
{
    static const struct {
        void (*call)(void);
        const char *message;
    } refusals[] = {
        {nullRecord, "1 drawStatsHistogram() NULL _ztStatsGraph*."},
        {nullStats, "1 ztDrawFStats() NULL ztFrameStats*."},
        {nullChannel, "1 ztDrawChanStats() NULL ztChannel*."},
    };
    ztPipe *pipe;
    ztPipeWindow *pwin;
    unsigned char pixel[3];
    size_t i;
    int frame;

    ztNotifyHandler(keep);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztPhase(ZTPHASE_FREE_RUN);
    pipe = ztGetPipe(0);
    pwin = ztNewPWin(pipe);
    ztPWinOriginSize(pwin, 0, 0, 320, 240);
    ztConfigPWin(pwin);
    channel = ztNewChan(pipe);
    ztAddChan(pwin, channel);
    ztChanScene(channel, ztNewScene());
    stats = ztGetChanFStats(channel);
    if (stats == NULL)
        return 2;
    ztFStatsClass(stats, ZTFSTATS_ENDB | ZTFSTATS_ENTIMES, ZTSTATS_ON);
    ztChanStatsMode(channel, 1, 0xffffffu);

    /* Batches are the default; drawn at once, the overlay is the same. */
    if (_ztStatsOverlayBatching(0) != 1 || _ztStatsOverlayBatching(-1) != 0 ||
        _ztStatsOverlayBatching(1) != 0)
        return 7;
    warnings = 0;
    for (frame = 0; frame < 10; frame++) {
        ztDrawChanStats(channel);
        ztFrame();
    }
    if (!ztIsPWinOpen(pwin) || warnings != 0)
        return 3;
    /* The panel's left frame line: 22 pixels in from the channel's edge. */
    glReadBuffer(GL_BACK); /* the frame just swapped */
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(23, 120, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    if (pixel[0] != 0 || pixel[1] != 255 || pixel[2] != 0)
        return 4;
    if (glGetError() != GL_NO_ERROR)
        return 5;

    for (i = 0; i < sizeof refusals / sizeof refusals[0]; i++) {
        warnings = 0;
        lastWarning[0] = '\0';
        refusals[i].call();
        if (warnings != 1 || strcmp(lastWarning, refusals[i].message) != 0) {
            fprintf(stderr, "refusal %d: \"%s\"\n", (int)i, lastWarning);
            return 10 + (int)i;
        }
    }
    return glGetError() == GL_NO_ERROR ? 0 : 6;
}
