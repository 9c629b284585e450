/* The image-file and colour-cell interfaces are plain C: write a small
 * run-length image, read it back, and expand one colour cell. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* Writes a two-row image to a temporary file, reads the second row back and expands a 4 x 4 cell.
   Library faults arrive through countErrors, so a nonzero total fails the run even when the return
   values looked right. */
static int errors = 0;

static void countErrors(char *message)
{
    (void)message;
    errors++;
}

int main(void)
{
    char path[] = "/tmp/ztimgcXXXXXX";
    /* 300 does not fit in one byte, so getting it back proves two-byte storage; as the largest
       value it is also the expected max. */
    unsigned short row[3] = {7, 7, 300}, back[3];
    unsigned char cells[8] = {0xff, 0xff, 0xff, 0xff, 0, 0, 200, 0};
    unsigned char *texels;
    image_t *image;
    int fd = mkstemp(path);

    if (fd < 0)
        return 1;
    close(fd);
    i_seterror(countErrors);
    image = iopen(path, "w", IMG_RLE(2), 2, 3, 2, 1);
    if (image == NULL || putrow(image, row, 0, 0) != 3 || putrow(image, row, 1, 0) != 3 ||
        iclose(image) != 0)
        return 1;
    image = iopen(path, "r", 0, 0, 0, 0, 0);
    if (image == NULL || getrow(image, back, 1, 0) != 3 || back[2] != 300 || image->max != 300)
        return 1;
    iclose(image);
    unlink(path);

    texels = (unsigned char *)malloc_rgb(4, 4, 1, ZT_CCC_UNSIGNED_BYTE);
    /* Index 15 is the last of the 4 x 4 texels. */
    if (texels == NULL || fromCCC(cells, 4, 4, 1, ZT_CCC_UNSIGNED_BYTE, texels) != 0 ||
        texels[15] != 200)
        return 1;
    free(texels);
    if (errors != 0) {
        fprintf(stderr, "%d image errors\n", errors);
        return 1;
    }
    return 0;
}
