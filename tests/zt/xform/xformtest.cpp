/*
 * Turns a text case into a live coordinate-system node and reads its state back for comparison
 * with the answers of an external Python script. A case is a kind, a precision and
 * semicolon-separated commands; make parses it and hands every matrix to compose, which works in
 * double and is narrowed by single when the node is float. readBack then widens float nodes to
 * double, so both precisions can be compared the same way. oracle passes input lines to the script
 * through a temporary file.
 */
#include "xformtest.h"

#include "support/tempdir.h"
#include "xtools.h"

#include <fstream>
#include <sstream>

namespace xformtest {

namespace {

// Empty parts between separators are kept, but a trailing separator adds none: "a;;b;" gives "a",
// "" and "b". Empty input gives an empty vector.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

// M must be the matrix type the flux was sized for, since the buffer is untyped. The matrix is
// stored before writeComplete is called.
template <class M> void setFlux(ztFlux *f, const M &m)
{
    *static_cast<M *>(f->getWritableData()) = m;
    f->writeComplete();
}

} // namespace

ztMatrix4d compose(const std::string &ops)
{
    ztMatrix4d m;
    m.makeIdent();
    std::istringstream in(ops);
    std::string op;
    double a, b, c;
    // A group needs its word and all three numbers, so a trailing "T 1 2" is ignored. "T 1 2 3 S 2
    // 2 2" yields identity * T * S.
    while (in >> op >> a >> b >> c) {
        ztMatrix4d x;
        if (op == "T")
            x.makeTrans(a, b, c);
        else if (op == "S")
            x.makeScale(a, b, c);
        else if (op == "H") {
            x.makeIdent();
            x.mat[0][1] = a;
            x.mat[0][2] = b;
            x.mat[1][2] = c;
        } else
            x.makeEuler(a, b, c);
        m.postMult(x);
    }
    return m;
}

ztMatrix single(const ztMatrix4d &m)
{
    ztMatrix s;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            s.mat[i][j] = (float)m.mat[i][j];
    return s;
}

ztGroup *make(const std::string &c, ztFlux **fluxOut)
{
    std::istringstream in(c);
    std::string kind, prec;
    in >> kind >> prec;
    std::string rest;
    // For "dcs d trans 1 2 3;get;rot 90 0 0", rest starts after "d" and splits into three
    // commands, applied in order.
    std::getline(in, rest);
    const bool d = prec == "d";
    const std::vector<std::string> cmds = split(rest, ';');
    if (kind == "scs") {
        const ztMatrix4d m = compose(cmds[0].substr(cmds[0].find("mat") + 3));
        if (d)
            return new ztDoubleSCS(&m);
        const ztMatrix s = single(m);
        return new ztSCS(&s);
    }
    if (kind == "fcs") {
        const ztMatrix4d m = compose(cmds[0].substr(cmds[0].find("mat") + 3));
        ztFlux *f = new ztFlux(d ? sizeof(ztMatrix4d) : sizeof(ztMatrix), 1);
        // Handed out before the node exists, so the caller can write to the flux later.
        if (fluxOut)
            *fluxOut = f;
        if (d) {
            setFlux(f, m);
            return new ztDoubleFCS(f);
        }
        setFlux(f, single(m));
        return new ztFCS(f);
    }
    // Exactly one of the two pointers is set, and d selects it in each branch below.
    ztDCS *sd = d ? nullptr : new ztDCS;
    ztDoubleDCS *dd = d ? new ztDoubleDCS : nullptr;
    for (const std::string &cmd : cmds) {
        std::istringstream w(cmd);
        std::string name;
        w >> name;
        // The returned pointer is dropped; the call lets a case place a matrix read between two
        // setters.
        if (name == "get") {
            if (d)
                dd->nb_getMatPtr();
            else
                sd->nb_getMatPtr();
            continue;
        }
        if (name == "mat") {
            std::string ops;
            std::getline(w, ops);
            const ztMatrix4d m = compose(ops);
            d ? dd->nb_setMat(m) : sd->nb_setMat(single(m));
            continue;
        }
        // Missing arguments stay zero, because extraction at the end of the stream leaves its
        // target untouched.
        double a[6] = {0, 0, 0, 0, 0, 0};
        for (double &v : a)
            w >> v;
        if (name == "rot")
            d ? dd->nb_setRot(a[0], a[1], a[2]) : sd->nb_setRot(a[0], a[1], a[2]);
        else if (name == "trans")
            d ? dd->nb_setTrans(a[0], a[1], a[2]) : sd->nb_setTrans(a[0], a[1], a[2]);
        else if (name == "scale")
            d ? dd->nb_setScale(a[0]) : sd->nb_setScale((float)a[0]);
        else if (name == "scalexyz")
            d ? dd->nb_setScale(a[0], a[1], a[2]) : sd->nb_setScale(a[0], a[1], a[2]);
        else if (name == "coord") {
            if (d) {
                ztCoordd k;
                k.xyz.set(a[0], a[1], a[2]);
                k.hpr.set(a[3], a[4], a[5]);
                dd->nb_setCoordd(&k);
            } else {
                ztCoord k;
                k.xyz.set(a[0], a[1], a[2]);
                k.hpr.set(a[3], a[4], a[5]);
                sd->nb_setCoord(&k);
            }
        }
    }
    // The two pointer types differ, so one is cast to the common base to give the conditional a
    // single type.
    return d ? static_cast<ztGroup *>(dd) : sd;
}

void readBack(ztGroup *node, ztMatrix4d *m, ztMatrix4d *inv, double *maxScale)
{
    // An intersection that misses refreshes the inverses.
    ztSegSet set;
    memset(&set, 0, sizeof set);
    set.segMode = ZTSS_BOUND_HITS;
    set.activeSegs = 1;
    set.segIsectMask = ~0u;
    // A one-unit segment this far out misses geometry placed near the origin.
    set.segments[0].pos.set(1e4f, 1e4f, 1e4f);
    set.segments[0].dir.set(0, 0, 1);
    set.segments[0].length = 1;
    ztHit **hits[ZT_MAX_SEGS];
    node->nb_isect(&set, hits);
    auto widen = [](ztMatrix4d *dst, const ztMatrix &s) {
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                dst->mat[i][j] = s.mat[i][j];
    };
    if (ztSCS *s = dynamic_cast<ztSCS *>(node)) {
        widen(m, *s->nb_getMatPtr());
        widen(inv, *s->invMat);
        *maxScale = s->maxScale;
    } else {
        ztDoubleSCS *ds = dynamic_cast<ztDoubleSCS *>(node);
        *m = *ds->nb_getMatPtr();
        *inv = *ds->invMat;
        *maxScale = ds->maxScale;
    }
}

walktest::Lines oracle(const walktest::Lines &input, const std::string &mode)
{
    // Declared first so the directory outlives the script run.
    zttest::TempDir dir;
    {
        std::ofstream out(dir.path("in.txt"));
        for (const std::string &line : input)
            out << line << '\n';
    }
    std::istringstream in(
        zttest::run("/usr/bin/python3 " ZT_XFORM_ORACLE " " + mode + " " + dir.path("in.txt")));
    walktest::Lines out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace xformtest
