/* The OpenFlight loader's entry and converter options from C: modes,
 * attributes and values set and read back, and a small file written here
 * loaded with the node callback installed. */
#include <qv.h>
#include <zt.h>
#include <ztflt.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Sets the converter's modes, attributes and values and reads them back, then loads a 176-byte
   file with onNode() installed as the callback. The callback counts header and group records here,
   and main() expects exactly one of each. Each failed check returns its own exit code. */
static int headers, groups;

/* Records are freed here, except under the clean code, so nothing may use one after the callback
   returns. */
static void onNode(ztNode *node, int code, void *record, void *comment, void *data)
{
    (void)node;
    (void)comment;
    (void)data;
    /* The code is tested first, because the record has the header's layout only for that code. */
    if (code == ZTFLT_CB_HEADER && ((fltHeaderCb *)record)->formatRevision == 1570)
        headers++;
    if (code == ZTFLT_CB_GROUP)
        groups++;
    if (code != ZTFLT_CB_CLEAN && record != NULL)
        ztFree(record);
}

/* A header (revision 1570, metres) and one group named "g1". */
static int writeFile(const char *path)
{
    unsigned char b[132 + 44];
    FILE *f;
    memset(b, 0, sizeof b);
    /* Bytes 14 and 15 hold 0x0622, which is 1570. The group record starts at 132, right after the
       header. */
    b[1] = 1, b[3] = 132, b[14] = 0x06, b[15] = 0x22, b[61] = 1;
    b[133] = 2, b[135] = 44, b[136] = 'g', b[137] = '1';
    f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    fwrite(b, 1, sizeof b, f);
    return fclose(f) == 0;
}

int main(void)
{
    fltRegisterNodeFuncType cb = onNode;
    char path[64];
    ztNode *root;
    int data = 0;

    ztInit();
    ztConfig();
    ztdConverterMode_flt(ZTFLT_CLEAN, 0);
    ztdConverterMode_flt(ZTFLT_FLATTEN, 0);
    if (ztdGetConverterMode_flt(ZTFLT_CLEAN) != 0 || ztdGetConverterMode_flt(ZTFLT_CAT_ALGORITHM) != 2)
        return 1;
    /* The function goes in through the address of a pointer variable and is read back by
       dereferencing; the data pointer comes back as itself. */
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, &cb);
    ztdConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA, &data);
    if (*(fltRegisterNodeFuncType *)ztdGetConverterAttr_flt(ZTFLT_REGISTER_NODE) != cb ||
        ztdGetConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA) != &data)
        return 2;
    ztdConverterVal_flt(ZTFLT_FRAME_RATE, 20.0f);
    if (ztdGetConverterVal_flt(ZTFLT_FRAME_RATE) != 20.0f)
        return 3;

    snprintf(path, sizeof path, "/tmp/zt_fltload_%d.flt", (int)getpid());
    if (!writeFile(path))
        return 4;
    root = ztdLoadFile_flt(path);
    /* Removed before the checks, so a failure leaves no file behind. */
    unlink(path);
    if (root == NULL || headers != 1 || groups != 1 ||
        ztFindNode(root, "g1", ztGetGroupClassType()) == NULL)
        return 5;
    ztDelete(root);
    if (ztdLoadFile_flt("/nonexistent/zt_fltload.flt") != NULL)
        return 6;
    return 0;
}
