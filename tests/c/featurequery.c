/* Every feature token that ztQuery.h declares has an answer, from C: one
 * query at a time and all of them in one list, each answered 0, 1 or 3,
 * with no usage warning. The names come from the header itself
 * (featurequery.cmake). */
#include <qv.h>

#include "featurequery_tokens.h"
#include "usage.h"

#include <stdio.h>

#define COUNT ((int)(sizeof tokens / sizeof tokens[0]))

static int answered(int a)
{
    return a == ZTQFTR_FALSE || a == ZTQFTR_TRUE || a == ZTQFTR_FAST;
}

int main(void)
{
    int list[COUNT + 1];
    int one[COUNT];
    int many[COUNT];
    int n = 0;
    int i;
    int group = -1;
    int barrier = -1;

    qvInit();
    ztNotifyHandler(countUsage);
    for (i = 0; i < COUNT; i++) {
        /* The answers' own names (ZTQFTR_FALSE, _TRUE, _FAST) are no
         * queries. */
        if ((tokens[i].token & 0xf00000) != ZTQ_FTR_CLASS) {
            if (!answered(tokens[i].token)) {
                printf("featurequery: %s (0x%x) is neither a query nor an answer\n",
                       tokens[i].name, tokens[i].token);
                return 1;
            }
            continue;
        }
        one[n] = -1;
        if (ztQueryFeature(tokens[i].token, &one[n]) != 4 || !answered(one[n]) || warnings) {
            printf("featurequery: %s (0x%x): answer %d, %d warnings (%s)\n", tokens[i].name,
                   tokens[i].token, one[n], warnings, warnings ? last : "");
            return 2;
        }
        list[n] = tokens[i].token;
        many[n] = -1;
        n++;
    }
    list[n] = 0;
    if (n == 0 || ztMQueryFeature(list, many) != 4 * n || warnings)
        return 3;
    for (i = 0; i < n; i++)
        if (many[i] != one[i])
            return 4;

    /* Swap barriers answer as swap groups do, whichever way the feature
     * is set. */
    for (i = 1; i >= 0; i--) {
        ztFeature(ZTFTR_SWAP_GROUP, i);
        ztQueryFeature(ZTQFTR_SWAP_GROUP, &group);
        ztQueryFeature(ZTQFTR_SWAP_BARRIER, &barrier);
        if (group != (i ? ZTQFTR_FAST : ZTQFTR_FALSE) || barrier != group)
            return 5;
    }
    printf("featurequery: %d tokens answered\n", n);
    return 0;
}
