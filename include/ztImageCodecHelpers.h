/* Low-level helpers of the run-length image library and of the colour-cell
 * encoder. They are exported under short, general names, so qv.h does not
 * include this header: include it where they are wanted.
 * Compiles as C and as C++. */
#ifndef ZT_IMAGE_CODEC_HELPERS_H
#define ZT_IMAGE_CODEC_HELPERS_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

/* The byte-reversed 32-bit value. */
extern ZTDLLEXPORT uint32_t reverse(uint32_t value);

/* Zeroed storage for the encoder's numerics; NULL (after nrerror) on
 * failure. A matrix is an array of row pointers into one block. */
extern ZTDLLEXPORT float *vector(int n);
extern ZTDLLEXPORT void free_vector(float *v);
extern ZTDLLEXPORT float **matrix(int rows, int cols);
extern ZTDLLEXPORT void free_matrix(float **m);
/* Prints a numerical failure on the standard error stream. The process
 * goes on: the caller answers its failure. */
extern ZTDLLEXPORT void nrerror(const char *message);

/* Eigenvalues d and eigenvectors (columns of v) of the symmetric n x n
 * matrix a by cyclic Jacobi rotations; a's upper triangle is destroyed.
 * Answers 0, or -1 when 50 sweeps do not converge. */
extern ZTDLLEXPORT int jacobi(float **a, int n, float *d, float **v, int *nrot);
/* Sorts eigenvalues in descending order with their vectors. */
extern ZTDLLEXPORT void eigsrt(float *d, float **v, int n);

/* The principal axis of 16 centred points (unit length). 0 or -1. */
extern ZTDLLEXPORT int findaxes(float points[16][3], float axis[3]);
/* Centres the points on their mean and finds their axis. 0 or -1. */
extern ZTDLLEXPORT int DoColapse(float points[16][3], float mean[3],
                                 float axis[3]);
/* Rotation taking the axis onto x (sign -1) or back (sign +1). */
extern ZTDLLEXPORT void findrot(const float axis[3], float rot[3][3],
                                float sign);
/* Keeps of each point (as a row vector times rot) only its x. */
extern ZTDLLEXPORT void DoRotate(float points[16][3], float rot[3][3]);
/* Refines the four levels for the 16 values; answers the squared error. */
extern ZTDLLEXPORT float remap(const float values[16], float levels[4]);
/* Picks each value's level and the cell's two end colours. */
extern ZTDLLEXPORT void bestColor(const float values[16],
                                  const float levels[4], float back[3][3],
                                  const float mean[3], uint32_t *indices,
                                  int end0[3], int end1[3]);

ZT_EXTERN_C_END

#endif /* ZT_IMAGE_CODEC_HELPERS_H */
