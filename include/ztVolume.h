/* Result bits of the containment and intersection tests between volumes.
 * Culling decides on them bit by bit. Compiles as C and as C++. */
#ifndef ZT_VOLUME_H
#define ZT_VOLUME_H

#define ZTVOL_OUTSIDE      0x00 /* no overlap */
#define ZTVOL_POSSIBLE     0x01 /* the volumes may overlap */
#define ZTVOL_CERTAIN      0x02 /* the volumes certainly overlap */
#define ZTVOL_INSIDE       0x04 /* the tested volume lies wholly inside */
#define ZTVOL_BEGIN_INSIDE 0x08 /* segment tests: the start lies inside */
#define ZTVOL_END_INSIDE   0x10 /* segment tests: the end lies inside */

#endif /* ZT_VOLUME_H */
