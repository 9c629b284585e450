/* The evt and post plug-ins from C: a one-face terrain and a 2 x 2 post
 * grid, each loaded by its entry and through ztdLoadFile; post's
 * converter settings set and read back; a file that does not exist gives
 * NULL. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char dir[] = "/tmp/ztevtpostXXXXXX";

static void quiet(ztNotifyData *data) { (void)data; }

static unsigned char bytes[1024];
static size_t used;

static void word(unsigned long w)
{
    bytes[used++] = (unsigned char)(w >> 24);
    bytes[used++] = (unsigned char)(w >> 16);
    bytes[used++] = (unsigned char)(w >> 8);
    bytes[used++] = (unsigned char)w;
}

static void real(float f)
{
    unsigned int u;
    memcpy(&u, &f, 4);
    word(u);
}

static const char *save(const char *name)
{
    static char path[256];
    FILE *f;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    f = fopen(path, "wb");
    if (f == NULL)
        return NULL;
    fwrite(bytes, 1, used, f);
    fclose(f);
    used = 0;
    return path;
}

/* 1 when the entry and ztdLoadFile both load the file. */
static int both(ztNode *(*entry)(const char *), const char *path)
{
    ztNode *a = entry(path), *b = ztdLoadFile(path);
    int ok = a != NULL && b != NULL;
    ztDelete(a);
    ztDelete(b);
    return ok;
}

int main(void)
{
    char evt[256], post[256];
    int i, failures = 0;

    if (mkdtemp(dir) == NULL)
        return 1;
    ztNotifyHandler(quiet);
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;

    /* One LOD, three vertices, no unused vectors, one base face. */
    word(1), real(100.0f), real(10.0f);
    word(3);
    for (i = 0; i < 9; i++)
        real(i == 3 || i == 7 ? 1.0f : 0.0f);
    for (i = 0; i < 9; i++)
        real(0.0f);
    word(0);
    word(1), word(1);
    word(0), word(0), word(0), word(1), word(2), word(0), word(0), word(0);
    for (i = 0; i < 3; i++)
        word((unsigned long)-1);
    word(0), word(0), word(0);
    for (i = 0; i < 4; i++)
        word((unsigned long)-1);
    word(0);
    strcpy(evt, save("t.evt"));

    /* 2 x 2 posts over 10 units. */
    word(2), word(2), real(10.0f), word(4), word(0);
    for (i = 0; i < 4 * 12; i++)
        real(i % 3 == 2 ? 0.5f : 1.0f);
    strcpy(post, save("t.post"));

    failures += !both(ztdLoadFile_evt, evt);

    ztdInitConverter_post();
    ztdConverterAttr_post(1, post); /* found; it does not load as an image */
    failures += strcmp((const char *)ztdGetConverterAttr_post(1), post) != 0;
    ztdConverterMode_post(0, 0);
    failures += ztdGetConverterMode_post(0) != 0;
    failures += ztdGetConverterMode_post(3) != 3;
    failures += ztdGetConverterMode_post(9) != -1;
    failures += ztdGetConverterAttr_post(2) != NULL;
    failures += !both(ztdLoadFile_post, post);
    failures += ztdLoadFile_post("/nonexistent/t.post") != NULL;
    failures += ztdLoadFile_evt("/nonexistent/t.evt") != NULL;

    remove(evt);
    remove(post);
    rmdir(dir);
    if (failures != 0) {
        fprintf(stderr, "evtpost: %d failures\n", failures);
        return 4;
    }
    return 0;
}
