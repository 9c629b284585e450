// The s, t, r triples of tiles and texture loads: stored together, read
// back through outputs that may be NULL.
#ifndef QV_TEXTURE_TRIPLES_H
#define QV_TEXTURE_TRIPLES_H

namespace qvTex {

inline void set3(int *dst, int s, int t, int r)
{
    dst[0] = s;
    dst[1] = t;
    dst[2] = r;
}

inline void get3(const int *src, int *s, int *t, int *r)
{
    if (s)
        *s = src[0];
    if (t)
        *t = src[1];
    if (r)
        *r = src[2];
}

} // namespace qvTex

#endif
