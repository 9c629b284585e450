/* The common body of the vector value types ztVec2 ... ztVec4d.
 * C++ only: the C view of each vector is the plain struct in its own
 * header, with the same layout (the components and nothing else). */
#ifndef ZT_VECBASE_H
#define ZT_VECBASE_H

#include <ztBase.h>
#include <ztTolerance.h>

#ifdef __cplusplus

/* D is the concrete vector class, T its element, N its size. The
 * components are the only data: no header, no virtual table. */
template <class D, class T, int N> class ztVecBase {
public:
    T vec[N];

    T &operator[](int i) { return vec[i]; }
    const T &operator[](int i) const { return vec[i]; }

    void copy(const D &v) { for (int i = 0; i < N; i++) vec[i] = v.vec[i]; }
    /* 1 when every component is exactly equal, else 0. */
    int equal(const D &v) const
    {
        for (int i = 0; i < N; i++)
            if (!(vec[i] == v.vec[i]))
                return 0;
        return 1;
    }
    void negate(const D &v) { for (int i = 0; i < N; i++) vec[i] = -v.vec[i]; }
    T dot(const D &v) const
    {
        T sum = vec[0] * v.vec[0];
        for (int i = 1; i < N; i++)
            sum += vec[i] * v.vec[i];
        return sum;
    }
    void add(const D &a, const D &b) { for (int i = 0; i < N; i++) vec[i] = a.vec[i] + b.vec[i]; }
    void sub(const D &a, const D &b) { for (int i = 0; i < N; i++) vec[i] = a.vec[i] - b.vec[i]; }
    void scale(T s, const D &v) { for (int i = 0; i < N; i++) vec[i] = s * v.vec[i]; }
    /* this = a + s b */
    void addScaled(const D &a, T s, const D &b)
    {
        for (int i = 0; i < N; i++)
            vec[i] = a.vec[i] + s * b.vec[i];
    }
    /* this = s a + t b */
    void combine(T s, const D &a, T t, const D &b)
    {
        for (int i = 0; i < N; i++)
            vec[i] = s * a.vec[i] + t * b.vec[i];
    }
    T sqrDistance(const D &v) const
    {
        T sum = 0;
        for (int i = 0; i < N; i++) {
            T d = vec[i] - v.vec[i];
            sum += d * d;
        }
        return sum;
    }

    /* Scales to unit length and answers the length before; a vector
     * shorter than the eta tolerance is scaled by 3.4e37 instead. */
    T normalize();
    T length() const;
    /* The double forms round the squared distance to float first. */
    T distance(const D &v) const;
    /* 1 when every component lies within [v - tol, v + tol]. */
    int almostEqual(const D &v, T tol) const;

    int operator==(const D &v) const { return equal(v); }
    int operator!=(const D &v) const { return !equal(v); }
    D operator-() const { D r; r.negate(self()); return r; }
    D operator+(const D &v) const { D r; r.add(self(), v); return r; }
    D operator-(const D &v) const { D r; r.sub(self(), v); return r; }
    D operator*(T s) const { D r; r.scale(s, self()); return r; }
    D &operator+=(const D &v) { add(self(), v); return self(); }
    D &operator-=(const D &v) { sub(self(), v); return self(); }
    D &operator*=(T s) { scale(s, self()); return self(); }

protected:
    D &self() { return static_cast<D &>(*this); }
    const D &self() const { return static_cast<const D &>(*this); }
};

template <class D, class T> class ztVec2Base : public ztVecBase<D, T, 2> {
public:
    void set(T x, T y) { this->vec[0] = x; this->vec[1] = y; }
};

/* M is the matrix class of the same precision. */
template <class D, class T, class M> class ztVec3Base : public ztVecBase<D, T, 3> {
public:
    void set(T x, T y, T z) { this->vec[0] = x; this->vec[1] = y; this->vec[2] = z; }
    /* this = a x b; this may be a or b. */
    void cross(const D &a, const D &b);
    /* Row vectors: this = v times the upper 3x3 of m. */
    void xformVec(const D &v, const M &m);
    /* this = p times the upper 3x3 plus row 3. */
    void xformPt(const D &p, const M &m);
    /* Homogeneous point transform, divided by w unless w is 1 within
     * the epsilon tolerance. */
    void fullXformPt(const D &p, const M &m);
};

template <class D, class T, class M> class ztVec4Base : public ztVecBase<D, T, 4> {
public:
    void set(T x, T y, T z, T w)
    {
        this->vec[0] = x; this->vec[1] = y; this->vec[2] = z; this->vec[3] = w;
    }
    /* this = v times the full 4x4 matrix. */
    void xform(const D &v, const M &m);
};

#endif /* __cplusplus */

#endif /* ZT_VECBASE_H */
