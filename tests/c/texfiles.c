/* The texture file helpers are plain C: the type table, texel and row
 * sizes, the header swap, big-endian reads and the component flip. */
#define _POSIX_C_SOURCE 200809L
#include <qv.h>
#include <ztTexImageFiles.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    char path[] = "/tmp/ztzticXXXXXX";
    /* Four bytes for a 32-bit read and two for a 16-bit read, most significant byte first. The
       third read then meets the end of the file and must answer 0. */
    unsigned char bytes[6] = {0xdb, 0x0f, 0xdb, 0x00, 0x12, 0x34};
    unsigned char texels[6] = {1, 2, 3, 4, 5, 6};
    uint32_t word = 0;
    uint16_t half = 0;
    zti_header_t header = {0};
    FILE *f;
    int fd = mkstemp(path);

    if (fd < 0 || write(fd, bytes, sizeof bytes) != (ssize_t)sizeof bytes)
        return 1;
    close(fd);
    f = fopen(path, "rb");
    if (f == NULL || fread32(&word, 1, f) != 1 || word != ZTI_MAGIC ||
        fread16(&half, 1, f) != 1 || half != 0x1234 || fread32(&word, 1, f) != 0)
        return 1;
    fclose(f);
    unlink(path);

    /* Entry 0 of the table holds the number of types. Three components of 2 bytes make a texel of
       6, and five such texels a row of 30. */
    if (ztif_table[0] != ZTI_NUM_TYPES || ztif_table[7] != 0x1406 ||
        compute_texel_size(ztif_table[3], 3) != 6 || compute_row_size(6, 5) != 30 ||
        find_in_table(ztif_table, 0x8036) != 12)
        return 1;
    /* The magic with its bytes reversed: swapping 00 db 0f db gives db 0f db 00. */
    header.magic = 0x00db0fdbu;
    swap_zti_header(&header);
    if (header.magic != ZTI_MAGIC)
        return 1;
    /* Works in place and returns the same buffer. Each texel of three is reversed, so 1 2 3 4 5 6
       becomes 3 2 1 6 5 4. */
    if (_qv_flip_components(texels, 2, 1, 3, 1) != texels || texels[0] != 3 || texels[5] != 4)
        return 1;
    return 0;
}
