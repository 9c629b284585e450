/* Frame statistics from C: a channel's own statistics and one of the
 * application's, classes and modes, attributes, queries, accumulation and
 * averaging, copies and printing; and each function refusing a NULL object
 * with its warning and neutral answer. */
#include <qv.h>
#include <zt.h>

#include <stdio.h>
#include <string.h>

/* Exercises frame statistics on a channel's own object and on a separate one, then calls the same
   functions with NULL. The notify handler sorts warnings into these two counters: complaints about
   a NULL object, and everything else. Calls on real objects must leave the second at zero, while
   the calls with NULL must raise the first by exactly one each. The table in between ties each
   token name to its number and the size of its answer. */
static int nullObjects = 0;
static int otherWarnings = 0;

/* The named query tokens: each name is its number and answers its size. */
struct namedToken {
    unsigned int name, number;
    int size;
    /* The token as the table spells it, printed when its check fails. */
    const char *text;
};
/* The # operator takes the argument before macro expansion, so a row made of a sum keeps both
   names in its text. */
#define NAMED(name, number, size) {name, number, size, #name}
/* Sizes are in bytes. A row with a suffix checks the addition too: the stage times at 1003100 plus
   the draw suffix give 1003140. The sizes also fit one another: each stage's history is ten times
   its latest entry, such as 560 to 56, and the evaluation records are seven blocks of 104, or 728. */
static const struct namedToken namedTokens[] = {
    NAMED(ZTFSTATS_QUERY_ALL, 1, 7256),
    NAMED(ZTFSTATS_QUERY_FRAME, 1001000, 4),
    NAMED(ZTFSTATS_QUERY_NUM_FRAMES, 1001020, 4),
    NAMED(ZTFSTATS_QUERY_TIMES, 1002000, 3064),
    NAMED(ZTFSTATS_QUERY_FRAME_START, 1002010, 8),
    NAMED(ZTFSTATS_QUERY_FRAME_END, 1002020, 8),
    NAMED(ZTFSTATS_QUERY_STAGE_FRAMES, 1002100, 32),
    NAMED(ZTFSTATS_QUERY_STAGE_FRAMES + ZTFSTATS_SUFFIX_TOTAL, 1002110, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_STAMPS, 1003000, 32),
    NAMED(ZTFSTATS_QUERY_STAGE_STAMPS + ZTFSTATS_SUFFIX_LPOINT, 1003070, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_TIMES, 1003100, 32),
    NAMED(ZTFSTATS_QUERY_STAGE_TIMES + ZTFSTATS_SUFFIX_APP, 1003120, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_TIMES + ZTFSTATS_SUFFIX_CULL, 1003130, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_TIMES + ZTFSTATS_SUFFIX_DRAW, 1003140, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_TIMES + ZTFSTATS_SUFFIX_ISECT, 1003150, 4),
    NAMED(ZTFSTATS_QUERY_STAGE_MISSES, 1003200, 32),
    NAMED(ZTFSTATS_QUERY_STAGE_MISSES + ZTFSTATS_SUFFIX_DBASE, 1003260, 4),
    NAMED(ZTFSTATS_QUERY_HISTORY, 1003400, 2920),
    NAMED(ZTFSTATS_QUERY_HIST_FRAME, 1003410, 4),
    NAMED(ZTFSTATS_QUERY_HIST_ENTRIES, 1003420, 4),
    NAMED(ZTFSTATS_QUERY_HIST_APP, 1003440, 560),
    NAMED(ZTFSTATS_QUERY_HIST_CULL, 1003450, 560),
    NAMED(ZTFSTATS_QUERY_HIST_DRAW, 1003460, 800),
    NAMED(ZTFSTATS_QUERY_HIST_ISECT, 1003470, 240),
    NAMED(ZTFSTATS_QUERY_HIST_DBASE, 1003480, 240),
    NAMED(ZTFSTATS_QUERY_HIST_LPOINT, 1003490, 240),
    NAMED(ZTFSTATS_QUERY_LATEST, 1003500, 292),
    NAMED(ZTFSTATS_QUERY_LATEST_FRAME, 1003510, 4),
    NAMED(ZTFSTATS_QUERY_LATEST_APP, 1003520, 56),
    NAMED(ZTFSTATS_QUERY_LATEST_CULL, 1003530, 56),
    NAMED(ZTFSTATS_QUERY_LATEST_DRAW, 1003540, 80),
    NAMED(ZTFSTATS_QUERY_LATEST_ISECT, 1003550, 24),
    NAMED(ZTFSTATS_QUERY_LATEST_DBASE, 1003560, 24),
    NAMED(ZTFSTATS_QUERY_LATEST_LPOINT, 1003570, 24),
    NAMED(ZTFSTATS_QUERY_NODE_RECORDS, 1006000, 832),
    NAMED(ZTFSTATS_QUERY_VISIBLE, 1007100, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_RECORDS, 1008000, 728),
    NAMED(ZTFSTATS_QUERY_EVAL_PROCESS, 1008100, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_APP, 1008400, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_CULL, 1008700, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_4, 1009000, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_5, 1010000, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_6, 1011000, 104),
    NAMED(ZTFSTATS_QUERY_EVAL_2, 1011300, 104),
    NAMED(ZTFSTATS_QUERY_CULL, 1012000, 156),
    NAMED(ZTFSTATS_QUERY_CULL_TRAVERSED, 1012100, 104),
    NAMED(ZTFSTATS_QUERY_CULL_NODES, 1012400, 16),
    NAMED(ZTFSTATS_QUERY_CULL_GSETS, 1012500, 16),
};

/* Sorts by message text, so a change to the wording of the NULL warnings would move them into
   otherWarnings and fail the test. */
static void count(ztNotifyData *data)
{
    /* Notices of other severities are dropped and count in neither total. */
    if (data->severity != ZT_NFY_WARN)
        return;
    if (strstr(data->emsg, "() NULL ztFrameStats*.") != NULL ||
        strstr(data->emsg, "() NULL ztChannel*.") != NULL)
        nullObjects++;
    else
        otherWarnings++;
}

int main(void)
{
    ztChannel *chan;
    ztFrameStats *own, *period;
    /* The call that takes this list is given no count, so the zero marks its end. */
    unsigned int tokens[3] = {1001000, 1003100, 0};
    /* Nine floats are 36 bytes, just enough for the two answers together: 4 for the frame and 32
       for the stage times. A query for the stage times with room for only 31 bytes must answer 0. */
    float out[9];
    /* Larger than the biggest answer in the table, 7256 bytes, and static to keep it off the
       stack. */
    static unsigned char block[8192];
    int i;

    ztNotifyHandler(count);
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    /* Start-up may warn on some machines, so counting begins here. */
    otherWarnings = 0;

    chan = ztNewChan(ztGetPipe(0));
    own = ztGetChanFStats(chan);
    period = ztNewFStats();
    if (chan == NULL || own == NULL || period == NULL || ztGetFStatsClassType() == NULL)
        return 2;
    /* A new channel's statistics have only the times class on, with its stage and history modes. */
    if (ztGetFStatsClass(own, ZTFSTATS_ENALL) != ZTFSTATS_ENTIMES ||
        ztGetFStatsClassMode(own, ZTFSTATS_TIMES) != (ZTFSTATS_TIMES_STAGE | ZTFSTATS_TIMES_HIST))
        return 3;

    /* Classes, modes and attributes. */
    if (ztFStatsClass(period, ZTFSTATS_ENDB | ZTFSTATS_ENCULL, ZTSTATS_ON) !=
            (ZTFSTATS_ENDB | ZTFSTATS_ENCULL | ZTFSTATS_ENTIMES) ||
        ztFStatsClassMode(period, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE, ZTSTATS_SET) !=
            ZTFSTATS_DB_VISIBLE ||
        ztGetOpenFStats(period, ZTFSTATS_ENALL) != ZTFSTATS_ENTIMES)
        return 4;
    /* These two values are looked at again after the reset further down. */
    ztFStatsAttr(period, ZTFSTATS_HIST_FRAMES, 8);
    ztFStatsAttr(period, ZTFSTATS_UPDATE_FRAMES, 30);
    /* The update interval was given in frames, and the one in seconds is expected to read 0. */
    if (ztGetFStatsAttr(period, ZTFSTATS_HIST_FRAMES) != 8.0f ||
        ztGetFStatsAttr(period, ZTFSTATS_UPDATE_SECS) != 0.0f)
        return 5;

    /* Queries: one token, then two behind each other. */
    if (ztQueryFStats(own, 1001000, out, 4) != 4 || out[0] != 0.0f ||
        ztQueryFStats(own, 1003100, out, 31) != 0 ||
        ztMQueryFStats(own, tokens, out, sizeof out) != 36)
        return 6;

    /* The names of the tokens, each with an answer of its own size. */
    for (i = 0; i < (int)(sizeof namedTokens / sizeof namedTokens[0]); i++) {
        const struct namedToken *t = &namedTokens[i];
        /* The number is compared first; the query then gets exactly the room the row names, so an
           answer of another size is caught. */
        if (t->name != t->number ||
            ztQueryFStats(own, t->name | ZTFSTATS_BUF_AVG, block, t->size) != t->size) {
            printf("%s: %u, not %u, or no answer of %d bytes\n", t->text, t->name, t->number,
                   t->size);
            return 15;
        }
    }

    /* Block operations between objects; the history copy and print. */
    ztAccumulateFStats(period, own, ZTFSTATS_ENALL & ~0xffffu);
    /* The object is source and destination at once. */
    ztAverageFStats(period, period, ZTFSTATS_ENTIMES, 1);
    /* Fills the previous buffer of period from the current one of own. The query below checks only
       that four bytes come back, not their value. */
    ztCopyFStats(period, own, ZTFSTATS_BUF_PREV, ZTFSTATS_BUF_CUR, ZTFSTATS_ENTIMES);
    if (ztQueryFStats(period, ZTFSTATS_BUF_PREV | 1001000, out, 4) != 4)
        return 7;
    /* From here to the reset no results are looked at; these calls only have to run without a
       warning. */
    ztClearFStats(period, ZTFSTATS_BUF_CUM | ZTFSTATS_ENALL);
    ztFStatsCountNode(period, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE, NULL);
    ztKavelTStampFStats(period, 0x100001);
    ztKavelTStamp(1210, -1, -1);
    ztDrawFStats(own, chan);
    ztCloseFStats(0xffff);
    ztResetFStats(period);
    /* The reset puts the interval in seconds at 2, where it read 0 before. */
    if (ztGetFStatsAttr(period, ZTFSTATS_UPDATE_SECS) != 2.0f)
        return 8;
    /* The number of history entries is 8 after the reset, the same as was set earlier. */
    if (ztQueryFStats(period, 1003420, out, 4) != 4 || out[0] != 8.0f)
        return 9;
    /* Tested before the NULL calls, so a warning from a real object cannot be mistaken for one of
       theirs. */
    if (otherWarnings != 0)
        return 10;

    /* NULL objects. */
    ztFStatsClass(NULL, 1, 1);
    ztGetFStatsClass(NULL, 1);
    ztFStatsClassMode(NULL, 104, 1, 1);
    ztGetFStatsClassMode(NULL, 104);
    ztFStatsAttr(NULL, 3000, 1);
    /* The five queries are joined by ||, so the later ones run, and add their warnings, only while
       the earlier ones give the expected answer. */
    if (ztGetFStatsAttr(NULL, 3000) != -1.0f || ztQueryFStats(NULL, 1, out, 4) != -1 ||
        ztMQueryFStats(NULL, tokens, out, 4) != -1 || ztGetOpenFStats(NULL, 1) != 0 ||
        ztOpenFStats(NULL, 1) != 0)
        return 11;
    ztResetFStats(NULL);
    ztClearFStats(NULL, 1);
    ztAccumulateFStats(NULL, own, 0);
    ztAverageFStats(NULL, own, 0, 0);
    ztKavelTStampFStats(NULL, 1);
    ztFStatsCountGSet(NULL, NULL);
    ztDrawFStats(NULL, chan);
    ztCopyFStats(NULL, own, 0, 0, 0);
    ztFStatsCountNode(NULL, 101, 0, NULL);
    /* Five calls above the condition, five inside it and nine after it make 19. A call added to or
       taken from this block changes the number. */
    if (nullObjects != 19 || otherWarnings != 0)
        return 12;

    /* The channel's statistics mode and overlay request. */
    if (ztChanStatsMode(chan, 1, 0x7u) != 1 || ztChanStatsMode(NULL, 1, 0) != 0)
        return 13;
    ztDrawChanStats(chan);
    ztDrawChanStats(NULL);
    /* The two calls with a NULL channel bring the total from 19 to 21; the calls with a real
       channel add nothing. */
    if (nullObjects != 21 || otherWarnings != 0)
        return 14;
    printf("frame statistics from C: ok\n");
    return 0;
}
