// Fuzz target of the run-length RGB image reader: any bytes at all are
// opened as an image file and every row (of the first few) is read into a
// buffer of exactly one row, then the pixels are read one by one. Built
// with libFuzzer by scripts/fuzz.sh; the test program runs it over the
// seed files.
#include <ztRGBImage.h>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
void quiet(char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    i_seterror(quiet);
    const int fd = memfd_create("rgbimage-fuzz", 0);
    if (fd < 0)
        return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        done += (size_t)n;
    }
    image_t *image = fiopen(fd, "r", 0, 0, 0, 0, 0);
    if (image == nullptr) {
        close(fd);
        return 0;
    }
    auto *row = static_cast<unsigned short *>(malloc((size_t)image->xsize * 2 + 1));
    if (row != nullptr) {
        const unsigned zs = image->zsize < 4 ? image->zsize : 4;
        const unsigned ys = image->ysize < 16 ? image->ysize : 16;
        for (unsigned z = 0; z < zs; z++)
            for (unsigned y = 0; y < ys; y++)
                getrow(image, row, y, z);
        free(row);
    }
    for (int i = 0; i < 4096 && getpix(image) >= 0; i++) {
    }
    iclose(image);
    return 0;
}
