/*
 * Turns file names that carry instructions into scene graphs: the name is parsed, the base file it
 * wraps is loaded through ztdLoadFile, and the result is either adjusted in place or hung under a
 * new static coordinate system. The two public loaders run their internal workers through guarded,
 * and a worker returns NULL at the first step that fails. A refused name is reported as a Warning,
 * a node that cannot be made as Fatal.
 */
#include "common/pseudo.h"
#include "common/plugin.h"

#include <ztCoord.h>
#include <ztCoordd.h>
#include <ztDoubleSCS.h>
#include <ztNotify.h>
#include <ztSCS.h>
#include <ztdu.h>

#include <string>

namespace ztplugin {

void badFileName(const char *entry, const char *name)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "%s: bad file name %s", entry, name);
}

void cannotMake(const char *module, int line)
{
    ztNotify(ZT_NFY_FATAL, ZT_NFY_INTERNAL, "Assertion failed: %s in %s at line %d", "_exp",
             module, line);
}

namespace {

ztNode *adjusted(const char *entry, const char *fileName, void (*adjust)(ztNode *root))
{
    if (!configured(entry))
        return NULL;
    std::string base;
    if (!stripExtension(fileName, base)) {
        badFileName(entry, fileName);
        return NULL;
    }
    ztNode *root = ztdLoadFile(base.c_str());
    // A failed load is passed on as NULL, so adjust may rely on having a root.
    if (root != NULL)
        adjust(root);
    return root;
}

ztNode *transformed(const char *entry, const char *module, const char *fileName,
                    Transform kind, bool precise)
{
    if (!configured(entry))
        return NULL;
    // A scale is uniform and takes one number: model.flt.2.scale leaves 2 in v[0] over model.flt.
    // The other kinds need three, and the count also tells parseNumbers where the field starts.
    const int count = kind == Transform::Scale ? 1 : 3;
    double v[3] = {0, 0, 0};
    std::string base;
    if (!parseNumbers(fileName, count, precise, v, base)) {
        badFileName(entry, fileName);
        return NULL;
    }
    ztNode *root = ztdLoadFile(base.c_str());
    if (root == NULL)
        return NULL;

    switch (kind) {
    case Transform::Rotate:
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Rotating scene by %g,%g,%g\n", v[0], v[1], v[2]);
        break;
    case Transform::Translate:
        // 17 significant digits identify a double and 9 a float, so the message shows exactly the
        // offset that was read.
        if (precise)
            ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Translating scene by %.17g,%.17g,%.17g\n",
                     v[0], v[1], v[2]);
        else
            ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Translating scene by %.9g,%.9g,%.9g\n", v[0],
                     v[1], v[2]);
        break;
    case Transform::Scale:
        ztNotify(ZT_NFY_INFO, ZT_NFY_PRINTONLY, "Scaling scene by %g\n", v[0]);
        break;
    }

    ztGroup *xform;
    if (precise) {
        ztMatrix4d m;
        if (kind == Transform::Scale) {
            m.makeScale(v[0], v[0], v[0]);
        } else {
            ztCoordd c;
            const bool rotate = kind == Transform::Rotate;
            for (int i = 0; i < 3; i++) {
                // Both halves are written, the unused one as zeros: a rotation by 10,0,0 gives hpr
                // 10,0,0 and xyz 0,0,0.
                c.xyz.vec[i] = rotate ? 0.0 : v[i];
                c.hpr.vec[i] = rotate ? v[i] : 0.0;
            }
            m.makeCoordd(&c);
        }
        xform = ztNewDoubleSCS(&m);
    } else {
        ztMatrix m;
        if (kind == Transform::Scale) {
            // The casts lose nothing, since without precise parseNumbers has already read the
            // values as floats.
            m.makeScale((float)v[0], (float)v[0], (float)v[0]);
        } else {
            ztCoord c;
            const bool rotate = kind == Transform::Rotate;
            for (int i = 0; i < 3; i++) {
                c.xyz.vec[i] = rotate ? 0.0f : (float)v[i];
                c.hpr.vec[i] = rotate ? (float)v[i] : 0.0f;
            }
            m.makeCoord(&c);
        }
        xform = ztNewSCS(&m);
    }
    if (xform == NULL) {
        // The loaded root has no parent yet, so it must be freed here, before the Fatal report in
        // case that does not return.
        ztDelete(root);
        cannotMake(module, __LINE__);
        return NULL;
    }
    ztAddChild(xform, root);
    return xform;
}

} // namespace

ztNode *loadAdjusted(const char *entry, const char *fileName, void (*adjust)(ztNode *root))
{
    return guarded(entry, fileName,
                   [&](const char *name) { return adjusted(entry, name, adjust); });
}

ztNode *loadTransformed(const char *entry, const char *module, const char *fileName,
                        Transform kind, bool precise)
{
    return guarded(entry, fileName, [&](const char *name) {
        return transformed(entry, module, name, kind, precise);
    });
}

} // namespace ztplugin
