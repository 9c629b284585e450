// Printing frame statistics: the selected blocks, each with the lines of
// its selected classes.
#include <ztFrameStats.h>

namespace {

// Writes the statistics blocks of a ztFrameStats as text, one section per selected block and one
// group of lines per requested class. The public print hands over to zt_print, which reads both
// the block selection and the class bits from the same word and calls zt_printData for each chosen
// block; node counts go through printNodes. Miss counts come from the average block whichever
// block is being printed, and the process model decides how they are grouped. A NULL file means
// stderr and a NULL prefix an empty one.
const char *const kRule =
    "%s*------------------------------------------------------------------------------*\n";

// One node-count record under its label: node types in the order of the
// label's words.
void printNodes(FILE *f, const char *prefix, const char *label, const char *asds,
                const ztFStatsValNode &r)
{
    // The counters are stored in another order than they are printed, so the indices jump: groups
    // is w[5] but comes second, and w[1] comes last under the name passed in asds. The fourteen
    // numbers match the format by position only, so format and arguments must change together.
    const float *w = r.w;
    fprintf(f,
            "%s\t%s nodes=%.0f groups=%.0f geodes=%.0f bboards=%.0f\n\t\tswitches=%.0f "
            "LODs=%.0f (fade=%.0f)\n\t\tSCSs=%.0f DCSs=%.0f\n\t\tlayers=%.0f texts=%.0f "
            "sequences=%.0f lsources=%.0f\n\t\t%s=%.0f\n",
            prefix, label, w[0], w[5], w[4], w[2], w[6], w[7], w[8], w[13], w[11], w[10], w[25],
            w[9], w[22], asds, w[1]);
}

} // namespace

int ztFrameStats::print(unsigned int which, unsigned int verbose, const char *prefix,
                        FILE *file) const
{
    return zt_print(which, verbose, prefix, file);
}

int ztFrameStats::zt_print(unsigned int which, unsigned int verbose, const char *prefix,
                           FILE *file) const
{
    FILE *f = file ? file : stderr;
    const char *p = prefix ? prefix : "";
    fprintf(f, kRule, p);
    if (which & ZTFSTATS_BUF_AVG) {
        fprintf(f, "%s***\n*** Average Frame Stats: \n*** ---------------------\n", p);
        fprintf(f, "%sNum Frames: %d, update period: %f secs\n", p, avg.numFrames,
                (double)updateSecs);
        zt_printData(&avg, which, verbose, p, f);
    }
    if (which & ZTFSTATS_BUF_PREV) {
        fprintf(f, "%s***\n*** Previous Frame Stats: \n*** ---------------------\n", p);
        fprintf(f, "%sFrame = %d\n", p, prev.frame);
        zt_printData(&prev, which, verbose, p, f);
    }
    // The current block is also the fallback: a word holding class bits but no buffer bits prints
    // this section alone.
    if ((which & ZTFSTATS_BUF_CUR) || (which & ZTFSTATS_BUF_MASK) == 0) {
        fprintf(f, "%s***\n*** Current Frame Stats: \n*** ---------------------\n", p);
        fprintf(f, "%sFrame = %d\n", p, cur.frame);
        zt_printData(&cur, which, verbose, p, f);
    }
    if (which & ZTFSTATS_BUF_CUM) {
        fprintf(f, "%s***\n*** Cummulative Frame Stats: \n*** ---------------------\n", p);
        fprintf(f, "%sNum Frames: %d\n", p, cum.numFrames);
        zt_printData(&cum, which, verbose, p, f);
    }
    fprintf(f, kRule, p);
    fputc('\n', f);
    return 0;
}

void ztFrameStats::zt_printData(const _ztFrameStatsData *b, unsigned int mask,
                                unsigned int verbose, const char *prefix, FILE *file) const
{
    FILE *f = file ? file : stderr;
    const char *p = prefix ? prefix : "";
    // The low sixteen bits are classes of the embedded ztStats object, which prints them itself;
    // the higher bits are handled below.
    if ((mask & 0xffff) && b->stats)
        b->stats->print(mask & 0xffff, verbose, p, f);
    if (mask & ZTFSTATS_ENTIMES) {
        // Times are held in seconds and printed in milliseconds, so 0.0167 appears as 16.7. The
        // light point stage is entry 6 but is printed ahead of draw, entry 3.
        const float *t = b->times, *c = b->counts;
        fprintf(f, "%sFrame times (msecs):\n", p);
        fprintf(f,
                "%s\ttotal=%.1f app=%.1f cull=%.1f lpoint=%.1f draw=%.1f isect=%.1f dbase=%.1f\n",
                p, t[0] * 1000.0, t[1] * 1000.0, t[2] * 1000.0, t[6] * 1000.0, t[3] * 1000.0,
                t[4] * 1000.0, t[5] * 1000.0);
        fprintf(f, "%sFrame counts: total=%.0f", p, (double)c[0]);
        if (b->missFlags == 1)
            fprintf(f, "%s?", p);
        fprintf(f, "%s app=%.0f cull=%.0f draw=%.0f lpoint=%.0f isect=%.0f dbase=%.1f\n", p,
                (double)c[1], (double)c[2], (double)c[3], (double)c[6], (double)c[4],
                (double)c[5]);
        // The misses of the last period: the average block's.
        const float *m = avg.misses;
        const int frames = avg.numFrames;
        const double total = m[0], app = m[1], cull = m[2], draw = m[3], lpoint = m[6];
        // Bits 2, 4 and 0x10 tell which stages are split from each other. Stages that run together
        // have their misses added, so a model of 4 with app 1 and cull 2 prints app+cull=3.
        switch (processModel & 0x16) {
        case 0:
            fprintf(f, "%sFrames=%d Misses: total=%.0f app=%.0f cull=%.0f draw=%.0f\n", p, frames,
                    total, app, cull, draw);
            // With no stage split off, the separate counts are followed by their sum.
            fprintf(f, "%sFrames=%d Misses: total=%.0f app+cull+draw=%.0f\n", p, frames, total,
                    app + cull + draw);
            break;
        case 2:
            fprintf(f, "%sFrames=%d Misses: total=%.0f app=%.0f cull+draw=%.0f\n", p, frames, total,
                    app, cull + draw);
            break;
        case 4:
            fprintf(f, "%sFrames=%d Misses: total=%.0f app+cull=%.0f draw=%.0f\n", p, frames, total,
                    app + cull, draw);
            break;
        case 6:
            fprintf(f, "%sFrames=%d Misses: total=%.0f app=%.0f cull=%.0f draw=%.0f\n", p, frames,
                    total, app, cull, draw);
            break;
        case 0x16:
            fprintf(f, "%sFrames=%d Misses: total=%.0f app=%.0f cull=%.0f lpoint =%.0f draw=%.0f\n",
                    p, frames, total, app, cull, lpoint, draw);
            break;
        // The remaining combinations, such as 0x10 without both 2 and 4, print no miss line.
        default:
            break;
        }
    }
    if (mask & ZTFSTATS_ENDB) {
        fprintf(f, "%sDatabase Stats:\n", p);
        printNodes(f, p, "Visible", "ASDs", b->nodeCounts[0]);
        printNodes(f, p, "Evaluated App", "ASDs", b->nodeCounts[3]);
        printNodes(f, p, "Evaluated Cull", "ASDs", b->nodeCounts[5]);
    }
    if (mask & ZTFSTATS_ENCULL) {
        fprintf(f, "%sCull Hierarchy Stats:\n", p);
        printNodes(f, p, "Cull traversed", "asds", b->cullTraversed);
        fprintf(f, "%sCull Result Stats:\n", p);
        // Both result arrays use the same layout: total, tested, then accepted, rejected and
        // partly inside at 4 to 6. Entries 2 and 3 are not printed.
        const float *n = b->nodeCull, *g = b->gsetCull;
        fprintf(f,
                "%s\tNodes: total traversed=%.0f test=%.0f accept=%.0f reject=%.0f "
                "non-trivial=%.0f\n",
                p, n[0], n[1], n[4], n[5], n[6]);
        fprintf(f,
                "%s\tGSets: total=%.0f test=%.0f accept=%.0f reject=%.0f non-trivial=%.0f "
                "sorted=%.0f\n",
                p, g[0], g[1], g[4], g[5], g[6], b->numSortedGSets);
    }
    if (mask & ZTSTATS_GFXPIPE) {
        fprintf(f, "%sWait on host: %.2f %%\n", p, b->gfxPipe[5]);
        fprintf(f, "%sBusy: %.2f %%\n", p, b->gfxPipe[6]);
        fprintf(f, "%sWait on fill: %.2f %%\n", p, b->gfxPipe[7]);
    }
}
