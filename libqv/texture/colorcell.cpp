// Colour-cell compression: the decoder, the principal-axis encoder and the
// buffer allocators.
//
// The encoder fits each cell's colours to a line: it centres the 16 points,
// takes the eigenvector of the largest eigenvalue of their scatter matrix
// (cyclic Jacobi), rotates that axis onto x, places four levels along it
// and refines them, then rotates the two outer levels back into colours.
// Numerical failures are reported and answered to the caller; the process
// goes on.
#include <ztColorCell.h>
#include <ztImageCodecHelpers.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxSweeps = 50;
constexpr int kMaxRemaps = 64; // refinement stops earlier in practice

// ---- storage for the numerics -----------------------------------------

void reportNumerical(const char *message)
{
    // Returns after printing, so callers must still test for a null pointer or -1 themselves.
    fprintf(stderr, "Numerical Recipes run-time error...\n");
    fprintf(stderr, "%s\n", message);
}

// Zero-filled. A length of 0 still gets one element, so null means failure and not an empty
// vector; a negative length also ends in null.
float *allocVector(int n)
{
    float *v = n >= 0 ? static_cast<float *>(calloc((size_t)std::max(n, 1),
                                                    sizeof(float)))
                      : nullptr;
    if (v == nullptr)
        reportNumerical("allocation failure in vector()");
    return v;
}

// One row-pointer table over a single contiguous block, so m[r][c] is block[r * cols + c]. Two
// allocations make up a matrix, and a failure of the second must release the first.
float **allocMatrix(int rows, int cols)
{
    if (rows < 0 || cols < 0) {
        reportNumerical("allocation failure 1 in matrix()");
        return nullptr;
    }
    // At least one row slot is needed even for zero rows, because m[0] is written below.
    auto **m = static_cast<float **>(calloc((size_t)std::max(rows, 1),
                                            sizeof(float *)));
    if (m == nullptr) {
        reportNumerical("allocation failure 1 in matrix()");
        return nullptr;
    }
    auto *block = static_cast<float *>(
        calloc(std::max<size_t>((size_t)rows * (size_t)cols, 1), sizeof(float)));
    if (block == nullptr) {
        free(m);
        reportNumerical("allocation failure 2 in matrix()");
        return nullptr;
    }
    for (int r = 0; r < rows; r++)
        m[r] = block + (size_t)r * (size_t)cols;
    m[0] = block; // also for rows == 0, so free_matrix finds the block
    return m;
}

// Frees the element block through m[0], so callers must not swap or replace the first row pointer.
// Row tables built on the stack, as in axisOf, must not come here.
void freeMatrix(float **m)
{
    if (m != nullptr) {
        free(m[0]);
        free(m);
    }
}

// ---- eigenvectors of a symmetric matrix ---------------------------------

// Cyclic Jacobi: sweeps over the upper triangle, annihilating each
// off-diagonal element with a plane rotation. In the first three sweeps
// only elements above a threshold (a fifth of the mean off-diagonal
// magnitude) are rotated; from the fifth sweep on, an element too small to
// change either diagonal element even when multiplied by 100 is set to 0.
// Diagonal updates are summed per sweep to limit rounding.
int jacobiN(float **a, int n, float *d, float **v, int *nrot)
{
    // On return d holds the eigenvalues, unsorted, and the columns of v the matching unit
    // eigenvectors. Only elements above the diagonal of a are read for rotations and overwritten;
    // the diagonal and the lower triangle stay as they were. A negative n fails here, through the
    // null vector.
    float *sweepStart = allocVector(n);
    float *change = allocVector(n);
    if (sweepStart == nullptr || change == nullptr) {
        free(sweepStart);
        free(change);
        return -1;
    }
    for (int p = 0; p < n; p++) {
        // v starts as the identity and collects each rotation, which is what turns its columns
        // into eigenvectors.
        for (int q = 0; q < n; q++)
            v[p][q] = p == q ? 1.0f : 0.0f;
        d[p] = sweepStart[p] = a[p][p];
        change[p] = 0.0f;
    }
    if (nrot != nullptr)
        *nrot = 0;

    // Applies one plane rotation to a pair of elements. The form with tau = s / (1 + c) adds a
    // small correction to the old value, which loses less precision than recomputing c * g - s *
    // h.
    auto turn = [](float **m, int i, int j, int k, int l, float s, float tau) {
        const float g = m[i][j], h = m[k][l];
        m[i][j] = g - s * (h + g * tau);
        m[k][l] = h + s * (g - h * tau);
    };

    for (int sweep = 1; sweep <= kMaxSweeps; sweep++) {
        float offDiagonal = 0.0f;
        for (int p = 0; p < n - 1; p++)
            for (int q = p + 1; q < n; q++)
                offDiagonal += std::fabs(a[p][q]);
        // The normal exit. The exact comparison can succeed because rotated and negligible
        // elements are stored as a literal 0. A diagonal matrix, including the all-zero scatter of
        // a one-colour cell, leaves in the first sweep with v still the identity.
        if (offDiagonal == 0.0f) {
            free(sweepStart);
            free(change);
            return 0;
        }
        // With n = 3 and off-diagonal magnitudes summing to 90, the threshold is 0.2 * 90 / 9 = 2,
        // so elements up to 2 wait for a later sweep. From the fourth sweep it is 0 and only exact
        // zeros are skipped.
        const float threshold =
            sweep < 4 ? 0.2f * offDiagonal / (float)(n * n) : 0.0f;
        for (int p = 0; p < n - 1; p++) {
            for (int q = p + 1; q < n; q++) {
                const float g = 100.0f * std::fabs(a[p][q]);
                // The sum is compared in float precision: with both diagonals at 1e6 and an
                // element of 1e-4, g is 0.01, which is lost when added to 1e6, so the element is
                // dropped.
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a[p][q] = 0.0f;
                    continue;
                }
                if (std::fabs(a[p][q]) <= threshold)
                    continue;
                float h = d[q] - d[p];
                float t;
                // When the element is tiny beside the diagonal gap, theta would be huge and its
                // square could overflow; t = a / h is the limit of the full formula. h cannot be 0
                // here, because the element is nonzero and g would then make the test fail.
                if (std::fabs(h) + g == std::fabs(h)) {
                    t = a[p][q] / h;
                } else {
                    // Takes the smaller root for the tangent, so the turn is at most 45 degrees.
                    // Equal diagonals give theta = 0 and t = 1, exactly 45 degrees.
                    const float theta = 0.5f * h / a[p][q];
                    t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                    if (theta < 0.0f)
                        t = -t;
                }
                const float c = 1.0f / std::sqrt(1.0f + t * t);
                const float s = t * c;
                const float tau = s / (1.0f + c);
                h = t * a[p][q];
                change[p] -= h;
                change[q] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = 0.0f;
                // The three loops split the other indices into below p, between p and q, and above
                // q, so that each access stays in the upper triangle.
                for (int j = 0; j < p; j++)
                    turn(a, j, p, j, q, s, tau);
                for (int j = p + 1; j < q; j++)
                    turn(a, p, j, j, q, s, tau);
                for (int j = q + 1; j < n; j++)
                    turn(a, p, j, q, j, s, tau);
                for (int j = 0; j < n; j++)
                    turn(v, j, p, j, q, s, tau);
                if (nrot != nullptr)
                    ++*nrot;
            }
        }
        // d was adjusted step by step during the sweep; it is now rebuilt from the value at the
        // start of the sweep plus the summed changes, so rounding errors do not pile up.
        for (int p = 0; p < n; p++) {
            sweepStart[p] += change[p];
            d[p] = sweepStart[p];
            change[p] = 0.0f;
        }
    }
    free(sweepStart);
    free(change);
    reportNumerical("Too many iterations in routine JACOBI");
    return -1;
}

// Selection sort into descending order, moving the columns of v along with their eigenvalues.
// Equal values cause no swap by themselves, since the comparison is strict.
void eigsrtN(float *d, float **v, int n)
{
    for (int i = 0; i < n - 1; i++) {
        int largest = i;
        for (int j = i + 1; j < n; j++)
            if (d[j] > d[largest])
                largest = j;
        if (largest != i) {
            std::swap(d[i], d[largest]);
            for (int r = 0; r < n; r++)
                std::swap(v[r][i], v[r][largest]);
        }
    }
}

// ---- the fit of one cell ------------------------------------------------

typedef float Points[16][3];

// The points must already be centred, as no mean is subtracted here. The sums are not divided by
// 16, which scales the eigenvalues but leaves the eigenvectors alone.
int axisOf(Points points, float axis[3])
{
    float scatter[3][3] = {}, vectors[3][3], values[3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 16; k++)
                scatter[i][j] += points[k][i] * points[k][j];
    // jacobiN takes row pointers, so the stack arrays are wrapped in pointer tables instead of
    // going through allocMatrix.
    float *a[3] = {scatter[0], scatter[1], scatter[2]};
    float *v[3] = {vectors[0], vectors[1], vectors[2]};
    if (jacobiN(a, 3, values, v, nullptr) < 0)
        return -1;
    eigsrtN(values, v, 3);
    // After sorting, column 0 belongs to the largest eigenvalue, the direction in which the cell's
    // colours spread most.
    for (int i = 0; i < 3; i++)
        axis[i] = vectors[i][0];
    return 0;
}

// Centres the points in place and hands back the mean, which endColours needs later to return to
// real colours.
int collapse(Points points, float mean[3], float axis[3])
{
    for (int i = 0; i < 3; i++) {
        float sum = 0.0f;
        for (int k = 0; k < 16; k++)
            sum += points[k][i];
        mean[i] = sum / 16.0f;
        for (int k = 0; k < 16; k++)
            points[k][i] -= mean[i];
    }
    return axisOf(points, axis);
}

// Builds the matrix for row vectors times r. With sign -1, column 0 is the unit axis, so rotate
// yields each point's projection on it. With sign +1, row 0 is the unit axis, which endColours
// scales by a level. The two matrices are transposes of each other.
void rotation(const float axis[3], float r[3][3], float sign)
{
    const float a = axis[0], e = axis[1], b = axis[2];
    const float c = std::sqrt(a * a + b * b);
    const float f = std::sqrt(c * c + e * e);
    float m = 1.0f, l = 0.0f, h = 0.0f;
    // A zero axis keeps the defaults and gives the identity. An axis along y makes c zero, so l
    // and k take fixed values below instead of dividing by it.
    if (f != 0.0f) {
        m = c / f;
        l = c != 0.0f ? sign * b / c : 0.0f;
        h = sign * e / f;
    }
    const float k = c != 0.0f ? a / c : 1.0f;
    if (sign < 0.0f) {
        const float rows[3][3] = {
            {k * m, k * h, l}, {-h, m, 0.0f}, {-m * l, -h * l, k}};
        memcpy(r, rows, sizeof rows);
    } else {
        const float rows[3][3] = {
            {k * m, h, m * l}, {-k * h, m, l * h}, {-l, 0.0f, k}};
        memcpy(r, rows, sizeof rows);
    }
}

// Only column 0 of r is used: the point becomes its position along the axis, and the other two
// coordinates are discarded, not rotated.
void rotate(Points points, float r[3][3])
{
    for (int k = 0; k < 16; k++) {
        const float x = points[k][0], y = points[k][1], z = points[k][2];
        points[k][0] = x * r[0][0] + y * r[1][0] + z * r[2][0];
        points[k][1] = 0.0f;
        points[k][2] = 0.0f;
    }
}

// Outer levels 0 and 100 give 33 and 67. The weights match those in palette, so the fit works with
// the spacing the decoder will reproduce.
void innerLevels(float levels[4])
{
    levels[1] = 0.67f * levels[0] + 0.33f * levels[3];
    levels[2] = 0.33f * levels[0] + 0.67f * levels[3];
}

// The nearest level; a higher level wins only when strictly nearer.
int nearest(float value, const float levels[4])
{
    int best = 0;
    float bestDistance = (value - levels[0]) * (value - levels[0]);
    for (int k = 1; k < 4; k++) {
        const float distance = (value - levels[k]) * (value - levels[k]);
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// One refinement pass: assign values to levels, move the levels towards their group means, and
// return the squared error under the new levels. Only levels[0] and levels[3] matter on entry; the
// inner two are recomputed at once.
float refine(const float values[16], float levels[4])
{
    innerLevels(levels);
    float count[4] = {}, residual[4] = {};
    for (int i = 0; i < 16; i++) {
        const int k = nearest(values[i], levels);
        count[k] += 1.0f;
        residual[k] += values[i] - levels[k];
    }
    float a[4];
    // The mean of the values assigned to each level. A level that attracted none keeps its
    // position, which avoids a division by zero.
    for (int k = 0; k < 4; k++)
        a[k] = levels[k] + (count[k] > 0.0f ? residual[k] / count[k] : 0.0f);
    const float n0 = count[0], n1 = count[1], n2 = count[2], n3 = count[3];
    // The weights of each equation add up to 3 x 16 = 48.
    levels[0] = (a[0] * (3 * n0 + n1 + n2 + n3) + (2 * a[1] - a[2]) * (n1 + n2) +
                 (1.5f * a[1] - 0.5f * a[3]) * (n1 + n3) +
                 (3 * a[2] - 2 * a[3]) * (n2 + n3)) /
                48.0f;
    levels[3] = (a[3] * (n0 + n1 + n2 + 3 * n3) + (3 * a[1] - 2 * a[0]) * (n0 + n1) +
                 (1.5f * a[2] - 0.5f * a[0]) * (n0 + n2) +
                 (2 * a[2] - a[1]) * (n1 + n2)) /
                48.0f;
    innerLevels(levels);
    float error = 0.0f;
    for (int i = 0; i < 16; i++) {
        const float d = values[i] - levels[nearest(values[i], levels)];
        error += d * d;
    }
    return error;
}

// Clamps, then truncates: 254.9 becomes 254, -3 becomes 0 and 300 becomes 255. The argument order
// of std::max turns a NaN into 0.
int toByte(float v)
{
    return (int)std::min(255.0f, std::max(0.0f, v));
}

void endColours(const float values[16], const float levels[4], float back[3][3],
                const float mean[3], uint32_t *indices, int end0[3], int end1[3])
{
    uint32_t word = 0;
    // Point 0 lands in the top two bits and point 15 in the lowest two; fromCCC uses the same
    // shift.
    for (int k = 0; k < 16; k++)
        word |= (uint32_t)nearest(values[k], levels) << ((15 - k) * 2);
    *indices = word;
    // Undoes the projection: the level times the unit axis in back[0], plus the mean. The other
    // rows of back would multiply coordinates that rotate has set to 0.
    for (int j = 0; j < 3; j++) {
        end0[j] = toByte(levels[0] * back[0][j] + mean[j]);
        end1[j] = toByte(levels[3] * back[0][j] + mean[j]);
    }
}

// Fits one cell's 16 points: index word and end colours. 0 or -1.
int fitCell(Points points, uint32_t *indices, int end0[3], int end1[3])
{
    float mean[3], axis[3], forward[3][3], back[3][3];
    if (collapse(points, mean, axis) < 0)
        return -1;
    rotation(axis, forward, -1.0f);
    rotation(axis, back, 1.0f);
    rotate(points, forward);
    float values[16], levels[4];
    for (int k = 0; k < 16; k++)
        values[k] = points[k][0];
    // The extremes along the axis are the starting outer levels. For a one-colour cell all values
    // are 0, both ends come out as the mean, and every index is 0.
    levels[0] = *std::min_element(values, values + 16);
    levels[3] = *std::max_element(values, values + 16);
    // Refine while each pass is strictly better than every earlier one;
    // the levels of the last pass are kept.
    float best = refine(values, levels);
    for (int pass = 0; pass < kMaxRemaps; pass++) {
        const float error = refine(values, levels);
        // Written as a negation so that a NaN error also ends the loop. Counting the call before
        // the loop, refine runs at most 65 times.
        if (!(error < best))
            break;
        best = error;
    }
    endColours(values, levels, back, mean, indices, end0, end1);
    return 0;
}

// ---- cell layout --------------------------------------------------------

uint32_t get32le(const unsigned char *p)
{
    // Each byte is widened to unsigned before shifting; p[3] << 24 as a plain int would overflow
    // from 128 up. Reading bytewise also works at any alignment and host byte order.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
           ((uint32_t)p[3] << 24);
}

unsigned get16le(const unsigned char *p) { return p[0] | (p[1] << 8); }

void put32le(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

void put16le(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

// p1 and p2 with the format's own constants, not 2/3 and 1/3.
void palette(int end0, int end1, int p[4])
{
    // Adding 0.5 before the cast rounds to nearest, as the ends are not negative. Ends 0 and 255
    // give 84 and 171 in between.
    p[0] = end0;
    p[1] = (int)(0.67 * end0 + 0.33 * end1 + 0.5);
    p[2] = (int)(0.33 * end0 + 0.67 * end1 + 0.5);
    p[3] = end1;
}

// Copies the top bits into the freed low bits so the range reaches both ends: a 5-bit 31 becomes
// 255, 16 becomes 132, and 0 stays 0.
void expand565(unsigned v, int rgb[3])
{
    const int r = (v >> 11) & 0x1f, g = (v >> 5) & 0x3f, b = v & 0x1f;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// Drops the low bits without rounding; (255, 128, 0) packs to 0xFC00. Components must lie in 0 to
// 255 or they would spill into the neighbouring field, which toByte ensures for fitted ends.
unsigned pack565(const int rgb[3])
{
    return ((unsigned)(rgb[0] >> 3) << 11) | ((unsigned)(rgb[1] >> 2) << 5) |
           (unsigned)(rgb[2] >> 3);
}

// Eight bytes for the grey or colour half, and eight more when there is an alpha channel.
size_t cellBytes(int channels) { return channels == 2 || channels == 4 ? 16 : 8; }

// The checks the coders and allocators share; prints under `who`.
bool acceptable(const char *who, int type, int channels)
{
    if (type != ZT_CCC_UNSIGNED_BYTE) {
        fprintf(stderr, "%s unrecognized type 0x%x\n", who, (unsigned)type);
        return false;
    }
    if (channels < 1 || channels > 4) {
        fprintf(stderr, "%s unsupported number of channels %i\n", who, channels);
        return false;
    }
    return true;
}

bool sizeAcceptable(const char *who, int width, int height)
{
    if (width < 0 || height < 0) {
        fprintf(stderr, "%s unsupported size %ix%i\n", who, width, height);
        return false;
    }
    return true;
}

// Zero bytes are raised to one, so null means failure. The memory is zero-filled and belongs to
// the caller.
void *allocate(const char *who, long long bytes)
{
    void *p = bytes >= 0 ? calloc((size_t)std::max(bytes, 1LL), 1) : nullptr;
    if (p == nullptr)
        fprintf(stderr, "%s malloc %lld bytes failed\n", who, bytes);
    return p;
}

} // namespace

extern "C" {

// Counts whole cells only: 7x7 is one cell, and 64x32 with 4 channels is 16 * 8 * 16 = 2048 bytes.
// Unsupported arguments give 0.
size_t ccc_datasize(int width, int height, int channels)
{
    if (width < 0 || height < 0 || channels < 1 || channels > 4)
        return 0;
    return (size_t)(width / 4) * (size_t)(height / 4) * cellBytes(channels);
}

void *malloc_ccc(int width, int height, int channels, int type)
{
    if (!acceptable("malloc_ccc", type, channels))
        return nullptr;
    // ccc_datasize answers 0 for a negative size, which allocate would accept. The direct product
    // keeps the sign instead: -4 by 4 with 3 channels gives -8, which is refused and shown in the
    // message.
    const long long bytes =
        width < 0 || height < 0
            ? (long long)width * height * (long long)cellBytes(channels) / 16
            : (long long)ccc_datasize(width, height, channels);
    return allocate("malloc_ccc", bytes);
}

void *malloc_rgb(int width, int height, int channels, int type)
{
    if (!acceptable("malloc_rgb", type, channels))
        return nullptr;
    // Widening the first factor makes the whole product 64-bit; 65536 x 65536 x 3 would not fit an
    // int.
    return allocate("malloc_rgb", (long long)width * height * channels);
}

// Clears the bits that pack565 would drop but keeps 8-bit positions, so the result is not a packed
// 16-bit value. Bits 24 to 31 are cleared too.
unsigned int to565(unsigned int rgb) { return rgb & 0xf8fcf8u; }

int fromCCC(const void *cells, int width, int height, int channels, int type,
            unsigned char *dst)
{
    if (!acceptable("fromCCC", type, channels) ||
        !sizeAcceptable("fromCCC", width, height))
        return -1;
    const auto *data = static_cast<const unsigned char *>(cells);
    const size_t cellSize = cellBytes(channels);
    // Columns and rows beyond the last whole cell are not written: a width of 10 decodes 8
    // columns, while the row stride stays 10.
    const int across = width / 4, down = height / 4;
    const bool colour = channels >= 3;
    const bool alpha = channels == 2 || channels == 4;
    for (int cy = 0; cy < down; cy++) {
        for (int cx = 0; cx < across; cx++) {
            const unsigned char *cell =
                data + ((size_t)cy * (size_t)across + (size_t)cx) * cellSize;
            const uint32_t word = get32le(cell);
            int pal[3][4], apal[4];
            if (colour) {
                int e0[3], e1[3];
                expand565(get16le(cell + 4), e0);
                expand565(get16le(cell + 6), e1);
                for (int c = 0; c < 3; c++)
                    palette(e0[c], e1[c], pal[c]);
            } else {
                // Without colour the ends are 8-bit values in the low bytes of the two 16-bit
                // fields, as toCCC stores them.
                palette(cell[4], cell[6], pal[0]);
            }
            uint32_t alphaWord = 0;
            if (alpha) {
                alphaWord = get32le(cell + 8);
                palette(cell[12], cell[14], apal);
            }
            for (int k = 0; k < 16; k++) {
                const size_t x = (size_t)cx * 4 + (size_t)(k % 4);
                const size_t y = (size_t)cy * 4 + (size_t)(k / 4);
                unsigned char *texel = dst + (y * (size_t)width + x) * (size_t)channels;
                const int shift = (15 - k) * 2;
                const int index = (int)(word >> shift) & 3;
                const int colours = colour ? 3 : 1;
                for (int c = 0; c < colours; c++)
                    texel[c] = (unsigned char)pal[c][index];
                // colours doubles as the alpha position: 1 for two channels, 3 for four.
                if (alpha)
                    texel[colours] = (unsigned char)apal[(alphaWord >> shift) & 3];
            }
        }
    }
    return 0;
}

// Returns -1 at the first cell that cannot be fitted; cells finished before it stay written in the
// output.
int toCCC(const unsigned char *image, int width, int height, int channels,
          int type, void *cells)
{
    if (!acceptable("toCCC", type, channels) ||
        !sizeAcceptable("toCCC", width, height))
        return -1;
    auto *data = static_cast<unsigned char *>(cells);
    const size_t cellSize = cellBytes(channels);
    const int across = width / 4, down = height / 4;
    const bool colour = channels >= 3;
    const bool alpha = channels == 2 || channels == 4;
    for (int cy = 0; cy < down; cy++) {
        for (int cx = 0; cx < across; cx++) {
            Points points, alphaPoints;
            for (int k = 0; k < 16; k++) {
                const size_t x = (size_t)cx * 4 + (size_t)(k % 4);
                const size_t y = (size_t)cy * 4 + (size_t)(k / 4);
                const unsigned char *texel =
                    image + (y * (size_t)width + x) * (size_t)channels;
                // Grey is copied into all three coordinates so that the same fit serves it;
                // afterwards component 0 alone is stored.
                for (int c = 0; c < 3; c++)
                    points[k][c] = colour ? texel[c] : texel[0];
                if (alpha)
                    alphaPoints[k][0] = alphaPoints[k][1] = alphaPoints[k][2] =
                        texel[colour ? 3 : 1];
            }
            unsigned char *cell =
                data + ((size_t)cy * (size_t)across + (size_t)cx) * cellSize;
            uint32_t word;
            int end0[3], end1[3];
            if (fitCell(points, &word, end0, end1) < 0)
                return -1;
            put32le(cell, word);
            put16le(cell + 4, colour ? pack565(end0) : (unsigned)end0[0]);
            put16le(cell + 6, colour ? pack565(end1) : (unsigned)end1[0]);
            if (alpha) {
                // Reuses word, end0 and end1, so the colour half has to be stored before this
                // call.
                if (fitCell(alphaPoints, &word, end0, end1) < 0)
                    return -1;
                put32le(cell + 8, word);
                put16le(cell + 12, (unsigned)end0[0]);
                put16le(cell + 14, (unsigned)end1[0]);
            }
        }
    }
    return 0;
}

// ---- the exported helpers -----------------------------------------------

float *vector(int n) { return allocVector(n); }

void free_vector(float *v) { free(v); }

float **matrix(int rows, int cols) { return allocMatrix(rows, cols); }

void free_matrix(float **m) { freeMatrix(m); }

void nrerror(const char *message) { reportNumerical(message); }

int jacobi(float **a, int n, float *d, float **v, int *nrot)
{
    return jacobiN(a, n, d, v, nrot);
}

void eigsrt(float *d, float **v, int n) { eigsrtN(d, v, n); }

// Expects centred points; DoColapse does the centring and this step together.
int findaxes(float points[16][3], float axis[3]) { return axisOf(points, axis); }

int DoColapse(float points[16][3], float mean[3], float axis[3])
{
    return collapse(points, mean, axis);
}

void findrot(const float axis[3], float rot[3][3], float sign)
{
    rotation(axis, rot, sign);
}

void DoRotate(float points[16][3], float rot[3][3]) { rotate(points, rot); }

// Updates levels in place, so repeated calls continue the refinement from the previous result.
float remap(const float values[16], float levels[4])
{
    return refine(values, levels);
}

void bestColor(const float values[16], const float levels[4], float back[3][3],
               const float mean[3], uint32_t *indices, int end0[3], int end1[3])
{
    endColours(values, levels, back, mean, indices, end0, end1);
}

} // extern "C"
