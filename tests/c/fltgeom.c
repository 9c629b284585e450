/* The OpenFlight loader's geometry from C: a textured triangle written
 * here (with its image) loads into a geode whose geometry set has the
 * texture and per-vertex texture coordinates. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <zt.h>
#include <ztFilePath.h>
#include <ztflt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Builds an OpenFlight file and a small SGI image by hand in a temporary directory, loads the file
   and checks the geode that comes out. record() appends zeroed records to buf and moves len on,
   and the put helpers then fill fields at absolute offsets in big-endian order. writeFile()
   assembles the whole file in memory before writing it. main() puts the image beside it, adds the
   directory to the file search and hands the loaded tree to findGeode(). */
static unsigned char buf[2048];
static int len;

/* Stores the low bytes of v with the most significant first: 1570 in four bytes becomes 00 00 06
   22. The caller keeps off + width inside buf. */
static void put(int off, unsigned long v, int width)
{
    int i;
    for (i = 0; i < width; i++)
        buf[off + i] = (unsigned char)(v >> (8 * (width - 1 - i)));
}

/* The length counts the four header bytes, and clearing the record first leaves unset fields zero.
   There is no bounds check: the records of writeFile() come to 640 bytes of the 2048. */
static int record(int opcode, int length)
{
    int at = len;
    memset(buf + at, 0, (size_t)length);
    put(at, (unsigned long)opcode, 2);
    put(at + 2, (unsigned long)length, 2);
    len += length;
    return at;
}

/* Copies the bits with memcpy, since reading a float through an integer pointer breaks the
   aliasing rules; 1.0f is stored as 3f 80 00 00. */
static void putFloat(int off, float f)
{
    unsigned long v;
    unsigned int u;
    memcpy(&u, &f, 4);
    v = u;
    put(off, v, 4);
}

static void putDouble(int off, double d)
{
    unsigned char b[8];
    int i;
    memcpy(b, &d, 8);
    for (i = 0; i < 8; i++) /* little-endian host to file order */
        buf[off + i] = b[7 - i];
}

/* A 2 x 2 RGB image in the SGI format, uncompressed. */
static int writeImage(const char *path)
{
    /* A 512-byte header, then 2 x 2 x 3 = 12 bytes of pixels. */
    unsigned char img[512 + 12];
    FILE *f;
    memset(img, 0, sizeof img);
    img[0] = 0x01, img[1] = 0xda; /* magic */
    img[3] = 1;                   /* one byte a channel */
    img[5] = 3;                   /* dimensions */
    img[7] = 2, img[9] = 2, img[11] = 3;
    img[15] = 255; /* maximum */
    memset(img + 512, 200, 12);
    f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    fwrite(img, 1, sizeof img, f);
    return fclose(f) == 0;
}

static int writeFile(const char *path)
{
    int at, i, pal, verts[3];
    const double xyz[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    FILE *f;
    len = 0;
    at = record(1, 132);
    put(at + 12, 1570, 4);
    put(at + 60, 1, 2);
    at = record(64, 216);
    memcpy(buf + at + 4, "t.rgb", 5);
    pal = record(67, 8);
    for (i = 0; i < 3; i++) {
        at = record(71, 48);
        /* Vertex references count from the palette's own header, so these are 8, 56 and 104. */
        verts[i] = at - pal;
        put(at + 6, 0x2000, 2); /* no colour */
        putDouble(at + 8, xyz[i][0]);
        putDouble(at + 16, xyz[i][1]);
        putFloat(at + 32, (float)xyz[i][0]);
        putFloat(at + 36, (float)xyz[i][1]);
    }
    /* The palette's total length is known only once its vertices are appended: 8 + 3 * 48 = 152. */
    put(pal + 4, (unsigned long)(len - pal), 4);
    at = record(4, 28);
    memcpy(buf + at + 4, "obj", 3);
    /* Opcode 10 opens a level and 11 closes one, so the two pushes here need the two pops at the
       end. */
    record(10, 4);
    at = record(5, 80);
    buf[at + 18] = 1;                   /* solid, no culling */
    put(at + 20, 0xffffffffUL, 4);      /* no colour indices */
    put(at + 26, 0xffff, 2);            /* no detail texture */
    put(at + 28, 0, 2);                 /* texture 0 */
    put(at + 30, 0xffff, 2);            /* no material */
    put(at + 36, 0xffffffffUL, 4);
    put(at + 44, 0x10000000UL, 4);      /* packed colour */
    put(at + 56, 0xffffffffUL, 4);      /* white */
    put(at + 60, 0xffffffffUL, 4);
    put(at + 64, 0xffff, 2);
    put(at + 68, 0xffffffffUL, 4);
    put(at + 72, 0xffffffffUL, 4);
    record(10, 4);
    at = record(72, 16);
    for (i = 0; i < 3; i++)
        put(at + 4 + 4 * i, (unsigned long)verts[i], 4);
    record(11, 4);
    record(11, 4);
    f = fopen(path, "wb");
    if (f == NULL)
        return 0;
    fwrite(buf, 1, (size_t)len, f);
    return fclose(f) == 0;
}

/* Searches depth first and returns the first geode met. NULL is accepted, so a failed load can be
   passed straight in. */
static ztGeode *findGeode(ztNode *n)
{
    int i;
    if (n == NULL)
        return NULL;
    if (ztIsOfType(n, ztGetGeodeClassType()))
        return (ztGeode *)n;
    if (!ztIsOfType(n, ztGetGroupClassType()))
        return NULL;
    for (i = 0; i < ztGetNumChildren((ztGroup *)n); i++) {
        ztGeode *g = findGeode(ztGetChild((ztGroup *)n, i));
        if (g != NULL)
            return g;
    }
    return NULL;
}

int main(void)
{
    /* An array and not a pointer to a literal, because mkdtemp() overwrites the X characters. */
    char dir[] = "/tmp/fltgeomXXXXXX";
    char path[64], image[64];
    ztNode *root;
    ztGeode *geode;
    ztGeoSet *gset;
    int ok;

    ztInit();
    ztConfig();
    if (mkdtemp(dir) == NULL)
        return 1;
    snprintf(path, sizeof path, "%s/g.flt", dir);
    snprintf(image, sizeof image, "%s/t.rgb", dir);
    if (!writeFile(path) || !writeImage(image))
        return 1;
    ztFilePath(dir);
    root = ztdLoadFile_flt(path);
    geode = findGeode(root);
    gset = geode != NULL && ztGetNumGSets(geode) == 1 ? ztGetGSet(geode, 0) : NULL;
    ok = gset != NULL && ztGetGSetNumPrims(gset) == 1 &&
         ztGetGSetAttrBind(gset, ZTGS_TEXCOORD2) == ZTGS_PER_VERTEX &&
         ztGetGSetGState(gset) != NULL &&
         ztGetGStateAttr(ztGetGSetGState(gset), ZTSTATE_TEXTURE) != NULL;
    if (root != NULL)
        ztDelete(root);
    unlink(path);
    unlink(image);
    /* The strcat changes image itself, so the picture has to be unlinked before this; rmdir() then
       needs an empty directory. */
    unlink(strcat(image, ".attr"));
    rmdir(dir);
    if (!ok) {
        fprintf(stderr, "fltgeom: the textured triangle did not load as expected\n");
        return 1;
    }
    printf("fltgeom: textured triangle loaded\n");
    return 0;
}
