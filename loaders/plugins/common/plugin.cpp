/*
 * Carries a format loader from its start to its finished node and gives it checked ways to read
 * its file. begin() empties the shared builder and notes its triangle count, the loader sets state
 * and adds geometry, and finish() builds the node and uses the count to explain an empty result.
 * The guarded() template wraps the whole load and calls failedLoad() when an exception leaves it.
 * The builder, the noted count and the line buffer are shared, so loads must run one at a time.
 */
#include "common/plugin.h"

#include "support/dbutil/openfile.h"

#include <ztClock.h>
#include <ztFilePath.h>
#include <ztInit.h>
#include <ztMaterial.h>
#include <ztNotify.h>
#include <ztu.h>

#include <GL/gl.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace ztplugin {

namespace {

// What the builders had taken in the load under way when this one began
// (loads do not overlap).
long long takenBefore = 0;

} // namespace

bool configured(const char *entry)
{
    if (_ztConfiged)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s() Must call after ztConfig.", entry);
    return false;
}

bool begin(const char *entry)
{
    if (!configured(entry))
        return false;
    ztdResetBldrGeometry();
    ztdResetBldrState();
    // finish() compares with this, so a load that skipped begin() would be judged by the count of
    // an earlier one.
    takenBefore = ztdGetLoadTriangles();
    return true;
}

// On failure, whatever was already acquired stays in the members for close(), which the destructor
// calls. fileName is kept as a pointer, so the caller's string must last as long as messages use
// it.
bool Source::open(const char *entry, const char *fileName, int verts)
{
    this->fileName = fileName;
    if (!begin(entry) || (file = ztdOpenFile(fileName)) == NULL)
        return false;
    geom = ztdNewGeom(verts);
    return geom != NULL;
}

void Source::close()
{
    if (file != NULL)
        fclose(file);
    ztdDelGeom(geom);
    // Cleared because the destructor calls close() again after an explicit close(), and the file
    // must not be closed twice.
    file = NULL;
    geom = NULL;
}

// Call this after begin(), which resets the builder state. Without a template material the modes
// below are still set.
void litState()
{
    ztMaterial *m = (ztMaterial *)ztdGetTemplateObject(ztGetMtlClassType());
    if (m != NULL) {
        ztMtlColor(m, ZTMTL_AMBIENT, 0.2f, 0.2f, 0.2f);
        ztMtlColor(m, ZTMTL_DIFFUSE, 0.8f, 0.8f, 0.8f);
        ztMtlColor(m, ZTMTL_SPECULAR, 1.0f, 1.0f, 1.0f);
        ztMtlShininess(m, 30.0f);
        ztMtlColorMode(m, ZTMTL_FRONT, ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
        ztdBldrStateAttr(ZTD_STATE_MATERIAL, m);
    }
    ztdBldrStateMode(ZTD_STATE_LIGHTING, 1);
    ztdBldrStateMode(ZTD_STATE_CULLFACE, GL_BACK);
    // The builder leaves both off by default; lit geometry needs normals.
    ztdBldrMode(ZTD_COMPUTE_NORMALS, 1);
    ztdBldrMode(ZTD_AUTO_ORIENT, 1);
}

void randomColor(float *rgba)
{
    // The casts keep the low 32 bits of a clock value too large for int. The fraction is dropped,
    // so readings of 12.1 and 12.9 give the same seed.
    ztuRandomize((int)(uint32_t)(int64_t)ztGetTime());
    ztuRandomColor(rgba, 0.2f, 0.7f);
}

// When no face was given at all, a NULL root brings no Warning. The statistics are reported
// whether or not a node was built, and each format must take exactly one long.
ztNode *finish(const char *entry, const char *fileName, const std::vector<Stat> &stats)
{
    // The builders count every face they are given and keep those with
    // an area.
    const bool given = ztdGetLoadTriangles() > takenBefore;
    ztNode *root = ztdBuild();
    if (root != NULL)
        ztNodeName(root, fileName);
    else if (given)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: nothing to draw: every face is degenerate (no area)", entry, fileName);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "%s: %s", entry, fileName);
    ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, "  Input Data:");
    for (const Stat &s : stats)
        ztNotify(ZT_NFY_INFO, ZT_NFY_MORE, s.format, s.value);
    return root;
}

bool readLine(FILE *f, std::string &line)
{
    // Loads do not overlap: one buffer serves every line.
    static char *buffer = NULL;
    static size_t room = 0;
    // getline grows the buffer as needed, and it is kept for later lines. A last line without a
    // line end is still answered.
    const ssize_t n = getline(&buffer, &room, f);
    if (n <= 0) {
        line.clear();
        return false;
    }
    // The text abc with a carriage return and newline is 5 bytes, so end drops to 4 and then 3. An
    // empty line answers true with empty text.
    size_t end = (size_t)n;
    if (buffer[end - 1] == '\n')
        end--;
    if (end > 0 && buffer[end - 1] == '\r')
        end--;
    line.assign(buffer, end);
    return true;
}

long long bytesLeft(FILE *f)
{
    struct stat st;
    const long at = ftell(f);
    // An unknown position, as on a pipe, answers 0, so size checks refuse any count that needs
    // bytes.
    if (at < 0 || fstat(fileno(f), &st) != 0 || st.st_size < at)
        return 0;
    return (long long)st.st_size - at;
}

// When guarded() calls this, unwinding has already destroyed the loader's local objects, but the
// global builder may still hold part of the failed load.
void failedLoad(const char *entry, const char *fileName, bool memory) noexcept
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
             memory ? "%s: out of memory loading %s: not loaded" : "%s: loading %s failed: not loaded",
             entry, fileName != NULL ? fileName : "");
    ztdResetBldrGeometry();
}

// words is emptied first and filled only at the end, so it is empty whenever this answers false. A
// null or empty name fails without a message.
bool readWords(const char *who, const char *fileName, std::vector<uint32_t> &words)
{
    words.clear();
    if (fileName == NULL || fileName[0] == '\0')
        return false;
    std::string found;
    if (!ztdu::findOnPath(fileName, found)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Could not find \"%s\" in ZTPATH", who,
                 fileName);
        return false;
    }
    const char *path = found.c_str();
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Could not open file \"%s\"", who, path);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        close(fd);
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: File \"%s\" is empty", who, path);
        return false;
    }
    // The size the file had when opened; a file that shrinks is a short
    // read, one that grows is read to that size.
    std::vector<unsigned char> bytes;
    // A resize beyond max_size() would throw length_error, which the catch below does not take. No
    // object owns fd, so an exception must not leave the function before close().
    bool whole = (unsigned long long)st.st_size <= bytes.max_size() / 2;
    if (whole) {
        try {
            bytes.resize((size_t)st.st_size);
        } catch (const std::bad_alloc &) {
            whole = false;
        }
    }
    // One read() may deliver less than asked, so it is repeated until the buffer is full. An
    // interrupted call is retried, and an early 0 means the file shrank.
    for (size_t got = 0; whole && got < bytes.size();) {
        const ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            whole = false;
        else
            got += (size_t)r;
    }
    close(fd);
    if (!whole) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "%s: Could not read file \"%s\"", who, path);
        return false;
    }
    // A 10-byte file gives 2 words, and one of fewer than 4 bytes succeeds with none.
    words.resize(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); i++) {
        const unsigned char *b = &bytes[4 * i];
        // Shifts give the same value in any host byte order: bytes 00 00 01 02 make 258.
        words[i] = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    }
    return true;
}

float asFloat(uint32_t word)
{
    float f;
    // Copying the bits avoids the undefined behaviour of reading a uint32_t through a float
    // pointer; 0x3f800000 gives 1.0.
    memcpy(&f, &word, sizeof f);
    return f;
}

size_t swapped_fread32(void *buffer, size_t size, size_t count, FILE *file)
{
    const size_t words = size == 4 ? count : size * count / 4;
    const size_t got = fread(buffer, 4, words, file);
    unsigned char *b = (unsigned char *)buffer;
    for (size_t i = 0; i < got; i++, b += 4) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    // Three items of 8 bytes are 6 words; with 5 read, 5 * 4 / 8 answers 2 whole items.
    return size == 4 ? got : got * 4 / size;
}

size_t swapped_fread16(void *buffer, size_t size, size_t count, FILE *file)
{
    const size_t items = size == 2 ? count : size * count / 2;
    const size_t got = fread(buffer, 2, items, file);
    unsigned char *b = (unsigned char *)buffer;
    for (size_t i = 0; i < got; i++, b += 2)
        std::swap(b[0], b[1]);
    return size == 2 ? got : got * 2 / size;
}

size_t ztb_fread(void *buffer, size_t size, size_t count, FILE *file)
{
    if (size == 1)
        return fread(buffer, 1, count, file);
    if (size == 2)
        return swapped_fread16(buffer, size, count, file);
    // Zero is turned away here because swapped_fread32 divides by size.
    if (size != 0 && size % 4 == 0)
        return swapped_fread32(buffer, size, count, file);
    return 0;
}

bool readAll(const char *entry, const char *fileName, const char *what, void *buffer,
             size_t size, size_t count, FILE *file)
{
    if (ztb_fread(buffer, size, count, file) == count)
        return true;
    ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s ends before its %s", entry, fileName, what);
    return false;
}

bool CheckedReader::read(void *buffer, size_t size, size_t count, const char *what)
{
    if (failed)
        return false;
    // A count of 0 reads nothing and succeeds. Nothing here clears failed, so a loader may make
    // several reads and test only the last.
    if (count > 0 && ztb_fread(buffer, size, count, file) != count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s ends inside the %s", who, name, what);
        failed = true;
    }
    return !failed;
}

bool CheckedReader::int32(int32_t &value, const char *what)
{
    // Zeroed first, so a caller who goes on after an earlier failure finds 0 and not an unset
    // value.
    value = 0;
    return read(&value, 4, 1, what);
}

bool CheckedReader::fits(int32_t count, size_t bytes, const char *what)
{
    if (failed)
        return false;
    // 1000 items of 12 bytes need 12000 bytes, and exactly that many left is enough. Nothing is
    // read, so a loader can check a count before allocating for it.
    if (count < 0 || (unsigned long long)count * bytes > (unsigned long long)bytesLeft(file)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s %d does not fit in %s", who, what,
                 (int)count, name);
        failed = true;
    }
    return !failed;
}

} // namespace ztplugin
