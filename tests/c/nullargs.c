/* Pointer arguments given as NULL from C: each call is refused with one
 * usage warning and changes nothing. No OpenGL is needed: nothing is
 * drawn. */
#include <qv.h>

#include <stdio.h>
#include <string.h>

#include "usage.h"

/* Passes NULL pointers to matrix functions and requires exactly one usage warning from each call.
   The REFUSED macro compares the warning counter from usage.h before and after a call, and fail
   prints the text of a call that broke the rule. main installs the counting handler before either
   group of checks runs, and returns the first nonzero result. */
static int fail(const char *what)
{
    fprintf(stderr, "not refused once: %s\n", what);
    return 1;
}

/* Returns from the enclosing function on failure, so it fits only functions returning int. The
   argument may be a whole statement, as the getter checks use it, and its text becomes the failure
   message. */
#define REFUSED(call)                                                          \
    do {                                                                       \
        int before = warnings;                                                 \
        call;                                                                  \
        if (warnings != before + 1)                                            \
            return fail(#call);                                                \
    } while (0)

/* The current matrices, immediate and recorded. */
static int currentMatrices(void)
{
    ztMatrix m, got;
    int pass;
    ztMakeTransMat(&m, 1, 2, 3);
    /* The model and view matrices get a known value that is compared at the end, to show that the
       refused calls left them alone. */
    ztModelMat(&m);
    ztViewMat(&m);
    /* Pass 0 makes the calls directly, pass 1 with a display list open, so the refusal must come
       at the call itself while recording too. */
    for (pass = 0; pass < 2; pass++) {
        ztDispList *dl = NULL;
        if (pass == 1) {
            dl = ztNewDList(ZTDL_FLAT, 64, NULL);
            ztOpenDList(dl);
        }
        REFUSED(ztLoadMatrix(NULL));
        if (strstr(last, "ztLoadMatrix() NULL ztMatrix*.") == NULL)
            return fail(last);
        REFUSED(ztMultMatrix(NULL));
        REFUSED(ztViewMat(NULL));
        REFUSED(ztInvViewMat(NULL));
        REFUSED(ztProjMat(NULL));
        REFUSED(ztModelMat(NULL));
        REFUSED(ztInvModelMat(NULL));
        REFUSED(ztTexMat(NULL));
        /* The list is closed before it is deleted, and closing must return the one opened above. */
        if (dl != NULL && ztCloseDList() != dl)
            return fail("recording");
        if (dl != NULL)
            qvDelete(dl);
    }
    REFUSED(_ztLoadMatrix(NULL));
    REFUSED(_ztMultMatrix(NULL));
    REFUSED(_ztViewMat(NULL));
    REFUSED(_ztInvViewMat(NULL));
    REFUSED(_ztProjMat(NULL));
    REFUSED(_ztModelMat(NULL));
    REFUSED(_ztInvModelMat(NULL));
    REFUSED(_ztTexMat(NULL));
    /* The return inside the argument leaves currentMatrices itself, so a wrong answer is reported
       apart from a wrong warning count. */
    REFUSED(if (ztGetViewMat(NULL) != NULL) return fail("ztGetViewMat answer"));
    REFUSED(if (ztGetProjMat(NULL) != NULL) return fail("ztGetProjMat answer"));
    REFUSED(if (ztGetInvViewMat(NULL) != NULL) return fail("ztGetInvViewMat answer"));
    REFUSED(if (ztGetModelMat(NULL) != NULL) return fail("ztGetModelMat answer"));
    REFUSED(if (ztGetInvModelMat(NULL) != NULL) return fail("ztGetInvModelMat answer"));
    REFUSED(if (ztGetTexMat(NULL) != NULL) return fail("ztGetTexMat answer"));
    /* With a valid pointer the getter returns that same pointer. */
    if (ztGetModelMat(&got) != &got || !ztEqualMat(&got, &m))
        return fail("the model matrix kept");
    if (ztGetViewMat(&got) != &got || !ztEqualMat(&got, &m))
        return fail("the view matrix kept");
    return 0;
}

/* Matrices outside the current ones: the math, the stacks, the volumes. */
static int otherMatrices(void)
{
    ztMatrix m;
    ztBox box;
    ztMatStack *stack = ztNewMStack(4, NULL);
    ztMakeIdentMat(&m);
    REFUSED(ztMultMat(&m, &m, NULL));
    /* Here the destination is the NULL argument; in the call above it is a source. */
    REFUSED(ztCopyMat(NULL, &m));
    REFUSED(ztLoadMStack(stack, NULL));
    REFUSED(ztGetMStack(stack, NULL));
    REFUSED(ztXformBox(&box, &box, NULL));
    if (strstr(last, "ztXformBox() NULL ztMatrix*.") == NULL)
        return fail(last);
    qvDelete(stack);
    return 0;
}

int main(void)
{
    int r;
    qvInit();
    ztInitState(NULL);
    ztNotifyHandler(countUsage);
    if ((r = currentMatrices()) != 0)
        return r;
    if ((r = otherMatrices()) != 0)
        return r;
    return 0;
}
