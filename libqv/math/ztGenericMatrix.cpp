// Generic matrices: the product table that picks single or double
// precision per pair of tags, and the array transforms in single precision.
#include <ztGenericMatrix.h>
#include <ztNotify.h>

#include "runtime/capi.h"

#include <type_traits>

namespace {

// Multiplies, converts and prints matrices that carry a two-letter precision tag, one letter for
// each end, and transforms vector arrays by them. Under SS the value is in mat4f, under SD, DS and
// DD in mat4d. mult checks both tags and turns them into an index into multFuncs, whose case
// functions widen or narrow an operand or the result where needed and store the product's tag. The
// array transforms first reduce the matrix to a single-precision one and then apply it to the
// elements in turn.
void narrow(ztMatrix &dst, const ztMatrix4d &src)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            dst.mat[i][j] = (float)src.mat[i][j];
}

void widen(ztMatrix4d &dst, const ztMatrix &src)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            dst.mat[i][j] = src.mat[i][j];
}

// The left letter comes from the left operand (value 2) and the right letter from the right
// operand (value 1). DS times SD gives (2 & 2) | (1 & 1) = 3, which is DD.
ztMatrixType productType(ztMatrixType ltype, ztMatrixType rtype)
{
    return (ltype & 2) | (rtype & 1);
}

bool validType(ztMatrixType type) { return type >= ZTGM_SS && type <= ZTGM_DD; }

} // namespace

using GM = ztGenericMatrix;

void GM::_multCase_S(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt, const GM *rr)
{
    r->mat4f.mult(l->mat4f, rr->mat4f);
    r->type = productType(lt, rt);
}

// SS times SD or DD gives SD, whose value lives in mat4d, so the left side is widened. r may be
// rr, because mat4d.mult copes with a result that is one of its operands.
void GM::_multCase_promoteL_D(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt,
                              const GM *rr)
{
    ztMatrix4d left;
    widen(left, l->mat4f);
    r->mat4d.mult(left, rr->mat4d);
    r->type = productType(lt, rt);
}

// SS times DS gives SS, so the double operand is narrowed first and the product is formed in
// mat4f.
void GM::_multCase_demoteR_S(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt,
                             const GM *rr)
{
    ztMatrix right;
    narrow(right, rr->mat4d);
    r->mat4f.mult(l->mat4f, right);
    r->type = productType(lt, rt);
}

void GM::_multCase_demoteL_S(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt,
                             const GM *rr)
{
    ztMatrix left;
    narrow(left, l->mat4d);
    r->mat4f.mult(left, rr->mat4f);
    r->type = productType(lt, rt);
}

// SD times DS: the ends that meet are double, so the product is computed in double. The outer ends
// are single, which makes the tag SS, and just the finished product is narrowed into mat4f.
void GM::_multCase_D_demoteResult(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt,
                                  const GM *rr)
{
    ztMatrix4d product;
    product.mult(l->mat4d, rr->mat4d);
    narrow(r->mat4f, product);
    r->type = productType(lt, rt);
}

void GM::_multCase_promoteR_D(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt,
                              const GM *rr)
{
    ztMatrix4d right;
    widen(right, rr->mat4f);
    r->mat4d.mult(l->mat4d, right);
    r->type = productType(lt, rt);
}

void GM::_multCase_D(GM *r, ztMatrixType lt, const GM *l, ztMatrixType rt, const GM *rr)
{
    r->mat4d.mult(l->mat4d, rr->mat4d);
    r->type = productType(lt, rt);
}

// Rows stand for the left tag and columns for the right, both in the order SS, SD, DS, DD. A case
// must fill the matrix that productType's tag selects: mat4f for SS, mat4d otherwise.
const GM::MultFunc GM::multFuncs[16] = {
    _multCase_S,          _multCase_promoteL_D, _multCase_demoteR_S,      _multCase_promoteL_D,
    _multCase_demoteL_S,  _multCase_D,          _multCase_D_demoteResult, _multCase_D,
    _multCase_promoteR_D, _multCase_D,          _multCase_D,              _multCase_D,
    _multCase_promoteR_D, _multCase_D,          _multCase_D,              _multCase_D,
};

int GM::mult(GM *result, ztMatrixType ltype, const GM *left, ztMatrixType rtype,
             const GM *right)
{
    // A stray tag would index past the table and call through whatever
    // lies there.
    if (!validType(ltype) || !validType(rtype)) {
        ZT_ASSERT(validType(ltype) && validType(rtype));
        // The result is left untouched, and 0 tells the caller so.
        return 0;
    }
    // SD times DS is 1 * 4 + 2 = 6, _multCase_D_demoteResult.
    multFuncs[ltype * 4 + rtype](result, ltype, left, rtype, right);
    return 1;
}

void GM::get4f(ztMatrix &m) const
{
    if (type == ZTGM_SS)
        m = mat4f;
    else
        narrow(m, mat4d);
}

void GM::get4d(ztMatrix4d &m) const
{
    if (type == ZTGM_SS)
        widen(m, mat4f);
    else
        m = mat4d;
}

const char *GM::typeName(ztMatrixType type)
{
    static const char *const names[] = {"SS", "SD", "DS", "DD"};
    return validType(type) ? names[type] : "(BAD TYPE!)";
}

int GM::print(unsigned which, unsigned verbose, const char *prefix, FILE *file) const
{
    if (!file)
        file = stderr;
    if (!prefix)
        prefix = "";
    fprintf(file, "%sztGenericMatrix type %s: %p\n", prefix, typeName(type), (const void *)this);
    if (type == ZTGM_SS)
        return mat4f.print(which, verbose, prefix, file);
    return mat4d.print(which, verbose, prefix, file);
}

namespace {

// The float matrix to transform by: m's own, or its double matrix
// narrowed into tmp (after a notice when precision at the right end is
// lost). NULL after the assertion for a bad tag.
const ztMatrix *singleMatrix(const GM &m, ztMatrix &tmp, const char *function, int n,
                             const char *what)
{
    // Vectors are rows multiplied from the left, so their results come out at the matrix's right
    // end. SD and DD are double there, hence the notice; DS is single there and is narrowed
    // silently.
    switch (m.type) {
    case ZTGM_SS:
        return &m.mat4f;
    case ZTGM_SD:
    case ZTGM_DD:
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE,
                 "%s: transforming %d %s by a %s matrix, losing precision", function, n, what,
                 GM::typeName(m.type));
        [[fallthrough]];
    case ZTGM_DS:
        // tmp belongs to the caller and must live as long as the returned pointer is used.
        narrow(tmp, m.mat4d);
        return &tmp;
    default:
        ZT_ASSERT(validType(m.type));
        return nullptr;
    }
}

template <class V, class Op>
void xformArray(int n, V *dst, const V *src, const GM &m, const char *function,
                const char *what, Op op)
{
    // Leaving here also keeps an empty array from raising the notice.
    if (n <= 0)
        return;
    ztMatrix tmp;
    // Converted once for the whole array, so there is at most one precision notice per call.
    const ztMatrix *f = singleMatrix(m, tmp, function, n, what);
    if (!f)
        return;
    for (int i = 0; i < n; i++)
        op(dst[i], src[i], *f);
}

} // namespace

void xformVecs(int n, ztVec3 *dst, const ztVec3 *src, const GM &m)
{
    xformArray(n, dst, src, m, "xformVecs", "ztVec3s",
               [](ztVec3 &d, const ztVec3 &s, const ztMatrix &f) { d.xformVec(s, f); });
}

void xformPts(int n, ztVec3 *dst, const ztVec3 *src, const GM &m)
{
    xformArray(n, dst, src, m, "xformPts", "ztVec3s",
               [](ztVec3 &d, const ztVec3 &s, const ztMatrix &f) { d.xformPt(s, f); });
}

void fullXformPts(int n, ztVec3 *dst, const ztVec3 *src, const GM &m)
{
    xformArray(n, dst, src, m, "fullXformPts", "ztVec3s",
               [](ztVec3 &d, const ztVec3 &s, const ztMatrix &f) { d.fullXformPt(s, f); });
}

void xform(int n, ztVec4 *dst, const ztVec4 *src, const GM &m)
{
    xformArray(n, dst, src, m, "xform", "ztVec4s",
               [](ztVec4 &d, const ztVec4 &s, const ztMatrix &f) { d.xform(s, f); });
}

// prefix and file may be NULL, since print puts "" and stderr in their place.
extern "C" int ztGenericMatrixPrint(const GM *gm, unsigned which, unsigned verbose,
                                    const char *prefix, FILE *file)
{
    ZT_CHECK(gm, ztGenericMatrix, -1);
    return gm->print(which, verbose, prefix, file);
}

// Entries can be copied bytewise and keep a C-compatible layout; a virtual function added to the
// class would stop the build here.
static_assert(std::is_standard_layout_v<GM> && std::is_trivially_copyable_v<GM>);
