/* The culler from C: a recorded draw callback replayed with the channel,
 * node, data and index of its record (the record as wide as its five
 * fields), a NULL record refused, and a channel bin sorted by state
 * tokens with the culler's sort constants. */
#include <qv.h>
#include <zt.h>

#include <string.h>

static int nullRecords = 0;

static void count(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN &&
        strcmp(data->emsg, "_ztCallDrawFunc() NULL _ztCallbackRecord*.") == 0)
        nullRecords++;
}

static ztChannel *seenChan;
static ztNode *seenNode;
static void *seenData;
static int seenIndex;
static int calls;

static int drawFunc(ztTraverser *trav, void *data)
{
    seenChan = ztGetTravChan(trav);
    seenNode = ztGetTravNode(trav);
    seenData = data;
    seenIndex = ztGetTravIndex(trav);
    calls++;
    return ZTTRAV_NEXT;
}

int main(void)
{
    ztChannel *chan;
    ztGroup *group;
    _ztCallbackRecord record;
    int data = 0;
    uint64_t tokens[4] = {ZTSORT_STATE_BGN, ZTSTATE_TEXTURE, ZTSORT_STATE_END,
                          ZTSORT_END_OF_TOKENS};
    uint64_t back[ZTSORT_MAX_TOKENS + 1];

    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztNotifyHandler(count);
    chan = ztNewChan(ztGetPipe(0));
    group = ztNewGroup();
    if (chan == NULL || group == NULL)
        return 2;
    if (sizeof record != 5 * sizeof(void *))
        return 3;

    record.func = drawFunc;
    record.chan = chan;
    record.node = (ztNode *)group;
    record.data = &data;
    record.index = 4;
    _ztCallDrawFunc(&record);
    if (calls != 1 || seenChan != chan || seenNode != (ztNode *)group || seenData != &data ||
        seenIndex != 4)
        return 4;
    _ztCallDrawFunc(NULL);
    if (calls != 1 || nullRecords != 1)
        return 5;

    ztChanBinOrder(chan, 5, 2);
    ztChanBinSort(chan, 5, ZTSORT_STATE_SORT, tokens);
    if (ztGetChanBinSort(chan, 5, back) != ZTSORT_STATE_SORT || back[0] != ZTSORT_STATE_BGN ||
        back[1] != ZTSTATE_TEXTURE || back[2] != ZTSORT_STATE_END ||
        back[3] != ZTSORT_END_OF_TOKENS)
        return 6;
    ztChanBinSort(chan, 6, ZTSORT_BACK_TO_FRONT, NULL);
    ztChanBinSort(chan, 7, ZTSORT_DRAW_ORDER, NULL);
    if (ztGetChanBinSort(chan, 6, NULL) != ZTSORT_BACK_TO_FRONT ||
        ztGetChanBinSort(chan, 7, NULL) != ZTSORT_DRAW_ORDER)
        return 7;
    return 0;
}
