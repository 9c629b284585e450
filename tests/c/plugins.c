/* The format plug-ins from C: a small file of each format loaded by its
 * entry and through ztdLoadFile, each giving a named scene; a file that
 * does not exist gives NULL. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztdplugins.h>
#include <ztdu.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Builds one tiny model per format in memory, writes each to a fresh temporary directory and loads
   it twice. Failures are added up instead of ending the run, so each format is tried and the
   directory is cleared before the status is returned. The text formats are string literals, while
   the binary ones are laid out byte by byte, some in host order and some with the high byte first.
   mkdtemp fills in the X characters in place, so this must be a writable array. */
static char dir[] = "/tmp/ztpluginsXXXXXX";

static void quiet(ztNotifyData *data) { (void)data; }

/* Returns a static buffer that the next call overwrites, so a path must be used before another
   file is written. NULL means the file could not be opened. */
static const char *writeFile(const char *name, const void *data, size_t size)
{
    static char path[256];
    FILE *f;
    snprintf(path, sizeof path, "%s/%s", dir, name);
    f = fopen(path, "wb");
    if (f == NULL)
        return NULL;
    fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

/* Stores the low 32 bits with the high byte first, whatever the host's order: 21540 is 0x5424 and
   becomes 00 00 54 24. */
static void putWord(unsigned char *at, unsigned long w)
{
    at[0] = (unsigned char)(w >> 24);
    at[1] = (unsigned char)(w >> 16);
    at[2] = (unsigned char)(w >> 8);
    at[3] = (unsigned char)w;
}

static void putFloat(unsigned char *at, float f)
{
    unsigned long w;
    unsigned int u;
    /* Copies the float's bits instead of converting its value, so 1.0f is written as 3f 80 00 00. */
    memcpy(&u, &f, 4);
    w = u;
    putWord(at, w);
}

/* 1 when the entry and ztdLoadFile both load the file into a scene named
 * after it. */
static int both(ztNode *(*entry)(const char *), const char *path)
{
    ztNode *a = entry(path), *b = ztdLoadFile(path);
    /* The NULL tests come first so that strcmp never sees a missing node. Only the scene from the
       direct entry has its name checked. */
    int ok = a != NULL && b != NULL && strcmp(ztGetNodeName(a), path) == 0;
    ztDelete(a);
    ztDelete(b);
    return ok;
}

int main(void)
{
    static const char dxf[] =
        "  0\nSECTION\n  2\nENTITIES\n  0\n3DFACE\n 10\n0\n 20\n0\n 30\n0\n 11\n1\n 21\n0\n"
        " 31\n0\n 12\n1\n 22\n1\n 32\n0\n 13\n0\n 23\n1\n 33\n0\n  0\nENDSEC\n  0\nEOF\n";
    static const char poly[] = "points\n1: 0 0 0\n2: 1 0 0\n3: 1 1 0\npolys\n1: 1 2 3\n";
    static const char lsa[] = "a\nb\nc\nd\ne\nt 0 0 0 255 1 0 0 255 1 1 0 255\n";
    static const float xyz[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    unsigned char bpoly[64], kvo[4 * (4 + 27)], bin[4 * (3 + 24)];
    unsigned int magic = 0x62706f6c;
    short counts[2] = {3, 1}, n = 3;
    unsigned short flags = 0, idx[3] = {1, 2, 3};
    size_t at = 0;
    int i, j, failures = 0;

    if (mkdtemp(dir) == NULL)
        return 1;
    ztNotifyHandler(quiet);
    /* Has to run before ztInit and ztConfig, since the refusal of an unconfigured library is what
       it checks. */
    if (ztdLoadFile_dxf(dir) != NULL) /* before ztConfig */
        return 2;
    if (ztInit() != 1 || ztConfig() != 1)
        return 3;

    /* These fields go in host byte order with no padding: 4 + 4 + 2 + 36 + 1 + 2 + 6 = 55 bytes of
       the 64. at ends as the size to write. */
    memcpy(bpoly + at, &magic, 4), at += 4;
    memcpy(bpoly + at, counts, 4), at += 4;
    memcpy(bpoly + at, &flags, 2), at += 2;
    memcpy(bpoly + at, xyz, sizeof xyz), at += sizeof xyz;
    bpoly[at++] = 0;
    memcpy(bpoly + at, &n, 2), at += 2;
    memcpy(bpoly + at, idx, sizeof idx), at += sizeof idx;

    putWord(kvo, 21540);
    putWord(kvo + 4, 2);
    putWord(kvo + 8, 27);
    for (i = 0; i < 3; i++)
        for (j = 0; j < 9; j++)
            putFloat(kvo + 12 + 4 * (9 * i + j), j == 2 ? 1.0f : j < 6 ? 0.5f : xyz[3 * i + j - 6]);
    putWord(kvo + 12 + 4 * 27, 4);

    putWord(bin, 21539);
    putWord(bin + 4, 4);
    putWord(bin + 8, 0);
    for (i = 0; i < 4; i++)
        for (j = 0; j < 6; j++)
            putFloat(bin + 12 + 4 * (6 * i + j),
                     j == 2 ? 1.0f : j < 3 ? 0.0f : i < 3 ? xyz[3 * i + j - 3] : (j == 4 ? 1.0f : 0.0f));

    /* The size less 1 leaves the string's closing NUL out of the file. */
    failures += !both(ztdLoadFile_dxf, writeFile("t.dxf", dxf, sizeof dxf - 1));
    failures += !both(ztdLoadFile_poly, writeFile("t.poly", poly, sizeof poly - 1));
    failures += !both(ztdLoadFile_lsa, writeFile("t.lsa", lsa, sizeof lsa - 1));
    failures += !both(ztdLoadFile_bpoly, writeFile("t.bpoly", bpoly, at));
    failures += !both(ztdLoadFile_kvo, writeFile("t.kvo", kvo, sizeof kvo));
    failures += !both(ztdLoadFile_bin, writeFile("t.bin", bin, sizeof bin));
    failures += ztdLoadFile_bin("/nonexistent/t.bin") != NULL;

    {
        const char *names[] = {"t.dxf", "t.poly", "t.lsa", "t.bpoly", "t.kvo", "t.bin"};
        char path[256];
        for (i = 0; i < 6; i++) {
            snprintf(path, sizeof path, "%s/%s", dir, names[i]);
            /* The files go first because rmdir removes only an empty directory. */
            remove(path);
        }
        rmdir(dir);
    }
    if (failures != 0) {
        fprintf(stderr, "plugins: %d failures\n", failures);
        return 4;
    }
    return 0;
}
