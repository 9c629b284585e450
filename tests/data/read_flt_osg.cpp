// Reads an OpenFlight file with OpenSceneGraph's reader and prints what it
// made, one line per drawable and per light, in traversal order: an
// independent reading of palettes for the loader's tests.
//   geom R G B A                       a triangle's colour (the reader joins
//                                      faces of equal state into one drawable)
//   material AMBIENT(3) DIFFUSE(3) SPECULAR(3) EMISSION(3) SHININESS ALPHA
//   texture NAME                       the image file of its texture
//   texattr NAME MIN MAG WRAPS WRAPT ENV
//                                      its filters and wraps (OpenGL values)
//                                      and its texture environment's mode
//                                      (0 without one)
//   light AMBIENT(3) DIFFUSE(3) SPECULAR(3) POSITION(4) DIRECTION(3) EXPONENT CUTOFF
// With "tris" after the file name it prints instead every triangle and
// point in world coordinates, a vertex a line after the primitive's line:
//   tri | point
//   v X Y Z  NX NY NZ  R G B A  S T   (0 for what the drawable lacks)
// With "switches" it prints every triangle after the line "scene", then,
// for every switch, the triangles each of its masks shows and, for every
// sequence, those of each frame (in world coordinates, as above, after a
// line that names them):
//   switch NAME MASK CURRENT     (CURRENT the mask the switch shows)
//   frame NAME FRAME
// With "lightpoints" it prints every light point, a line each:
//   lp NODE X Y Z R G B A  DX DY DZ   (the direction of its sector, 0 0 0
//                                      without one)
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/NodeVisitor>
#include <osg/Sequence>
#include <osg/Switch>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osg/TriangleIndexFunctor>
#include <osgDB/ReadFile>
#include <osgSim/LightPointNode>
#include <osgSim/MultiSwitch>
#include <osgSim/Sector>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void put(const osg::Vec4 &v, int n)
{
    for (int i = 0; i < n; i++)
        printf(" %.9g", v[i]);
}

void state(const osg::StateSet *ss)
{
    if (ss == NULL)
        return;
    const osg::Material *m =
        dynamic_cast<const osg::Material *>(ss->getAttribute(osg::StateAttribute::MATERIAL));
    if (m != NULL) {
        const osg::Material::Face f = osg::Material::FRONT;
        printf("material");
        put(m->getAmbient(f), 3);
        put(m->getDiffuse(f), 3);
        put(m->getSpecular(f), 3);
        put(m->getEmission(f), 3);
        printf(" %.9g %.9g\n", m->getShininess(f), m->getDiffuse(f).a());
    }
    const osg::Texture2D *t = dynamic_cast<const osg::Texture2D *>(
        ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    if (t != NULL && t->getImage() != NULL) {
        printf("texture %s\n", t->getImage()->getFileName().c_str());
        const osg::TexEnv *env = dynamic_cast<const osg::TexEnv *>(
            ss->getTextureAttribute(0, osg::StateAttribute::TEXENV));
        printf("texattr %s %d %d %d %d %d\n", t->getImage()->getFileName().c_str(),
               (int)t->getFilter(osg::Texture::MIN_FILTER),
               (int)t->getFilter(osg::Texture::MAG_FILTER),
               (int)t->getWrap(osg::Texture::WRAP_S), (int)t->getWrap(osg::Texture::WRAP_T),
               env != NULL ? (int)env->getMode() : 0);
    }
}

struct Dump : osg::NodeVisitor {
    Dump() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::LightSource &ls) override
    {
        const osg::Light *l = ls.getLight();
        if (l != NULL) {
            printf("light");
            put(l->getAmbient(), 3);
            put(l->getDiffuse(), 3);
            put(l->getSpecular(), 3);
            put(l->getPosition(), 4);
            const osg::Vec3 d = l->getDirection();
            printf(" %.9g %.9g %.9g %.9g %.9g\n", d.x(), d.y(), d.z(), l->getSpotExponent(),
                   l->getSpotCutoff());
        }
        traverse(ls);
    }
    void apply(osg::Geode &g) override
    {
        for (unsigned i = 0; i < g.getNumDrawables(); i++) {
            const osg::Geometry *geom = g.getDrawable(i)->asGeometry();
            if (geom == NULL)
                continue;
            const osg::Vec4Array *c = dynamic_cast<const osg::Vec4Array *>(geom->getColorArray());
            const bool perVertex = geom->getColorBinding() == osg::Geometry::BIND_PER_VERTEX;
            for (unsigned p = 0; p < geom->getNumPrimitiveSets(); p++) {
                const osg::DrawArrays *da =
                    dynamic_cast<const osg::DrawArrays *>(geom->getPrimitiveSet(p));
                if (da == NULL || da->getMode() != GL_TRIANGLES)
                    continue;
                for (int t = 0; t + 3 <= da->getCount(); t += 3) {
                    const unsigned at = perVertex ? (unsigned)(da->getFirst() + t) : 0u;
                    printf("geom");
                    if (c != NULL && at < c->size())
                        put((*c)[at], 4);
                    printf("\n");
                }
            }
            state(g.getStateSet());
            state(geom->getStateSet());
        }
    }
};

// The world-space primitives of every drawable.
struct Tris : osg::NodeVisitor {
    Tris() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    struct Collect {
        std::vector<unsigned> idx;
        void operator()(unsigned a, unsigned b, unsigned c)
        {
            idx.push_back(a), idx.push_back(b), idx.push_back(c);
        }
    };
    static osg::Vec4 at(const osg::Array *a, osg::Array::Binding b, unsigned i, unsigned prim,
                        int n)
    {
        osg::Vec4 out(0, 0, 0, 0);
        if (a == NULL || b == osg::Array::BIND_OFF)
            return out;
        const unsigned k = b == osg::Array::BIND_OVERALL ? 0 : b == osg::Array::BIND_PER_PRIMITIVE_SET ? prim : i;
        if (k >= a->getNumElements())
            return out;
        const float *f = static_cast<const float *>(a->getDataPointer()) + k * n;
        for (int j = 0; j < n; j++)
            out[j] = f[j];
        return out;
    }
    void vertex(const osg::Geometry *g, const osg::Matrix &m, unsigned i, unsigned prim)
    {
        const osg::Vec3Array *v = dynamic_cast<const osg::Vec3Array *>(g->getVertexArray());
        if (v == NULL || i >= v->size())
            return;
        const osg::Vec3 p = (*v)[i] * m;
        const osg::Vec4 n4 = at(g->getNormalArray(), g->getNormalBinding() == osg::Geometry::BIND_OFF ? osg::Array::BIND_OFF : g->getNormalArray()->getBinding(), i, prim, 3);
        osg::Vec3 n = osg::Matrix::transform3x3(osg::Vec3(n4.x(), n4.y(), n4.z()), m);
        const osg::Vec4 c = at(g->getColorArray(), g->getColorArray() ? g->getColorArray()->getBinding() : osg::Array::BIND_OFF, i, prim, 4);
        const osg::Array *ta = g->getTexCoordArray(0);
        const osg::Vec4 t = at(ta, ta ? ta->getBinding() == osg::Array::BIND_UNDEFINED ? osg::Array::BIND_PER_VERTEX : ta->getBinding() : osg::Array::BIND_OFF, i, prim, 2);
        printf("v %.7g %.7g %.7g  %.6g %.6g %.6g  %.6g %.6g %.6g %.6g  %.6g %.6g\n", p.x(), p.y(),
               p.z(), n.x(), n.y(), n.z(), c[0], c[1], c[2], c[3], t[0], t[1]);
    }
    // The matrix above the node the walk starts at.
    osg::Matrix base;
    void apply(osg::Geode &geode) override
    {
        const osg::Matrix m = osg::computeLocalToWorld(getNodePath()) * base;
        for (unsigned d = 0; d < geode.getNumDrawables(); d++) {
            const osg::Geometry *g = geode.getDrawable(d)->asGeometry();
            if (g == NULL)
                continue;
            osg::TriangleIndexFunctor<Collect> f;
            g->accept(f);
            for (size_t k = 0; k + 2 < f.idx.size(); k += 3) {
                printf("tri\n");
                for (int j = 0; j < 3; j++)
                    vertex(g, m, f.idx[k + j], 0);
            }
            for (unsigned p = 0; p < g->getNumPrimitiveSets(); p++) {
                const osg::DrawArrays *da = dynamic_cast<const osg::DrawArrays *>(g->getPrimitiveSet(p));
                if (da == NULL || da->getMode() != GL_POINTS)
                    continue;
                for (int i = 0; i < da->getCount(); i++) {
                    printf("point\n");
                    vertex(g, m, (unsigned)(da->getFirst() + i), p);
                }
            }
        }
    }
};

// What each mask of every switch and each frame of every sequence shows.
struct Switches : osg::NodeVisitor {
    Switches() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void shown(osg::Group &g, unsigned i)
    {
        Tris t;
        t.base = osg::computeLocalToWorld(getNodePath());
        g.getChild(i)->accept(t);
    }
    void apply(osg::Group &g) override
    {
        const std::string name = g.getName().empty() ? "-" : g.getName();
        if (osgSim::MultiSwitch *ms = dynamic_cast<osgSim::MultiSwitch *>(&g)) {
            for (unsigned k = 0; k < ms->getSwitchSetList().size(); k++) {
                printf("switch %s %u %u\n", name.c_str(), k, ms->getActiveSwitchSet());
                for (unsigned i = 0; i < ms->getNumChildren(); i++)
                    if (ms->getValue(k, i))
                        shown(g, i);
            }
        } else if (osg::Switch *sw = dynamic_cast<osg::Switch *>(&g)) {
            printf("switch %s 0 0\n", name.c_str());
            for (unsigned i = 0; i < sw->getNumChildren(); i++)
                if (sw->getValue(i))
                    shown(g, i);
        } else if (dynamic_cast<osg::Sequence *>(&g) != NULL) {
            for (unsigned i = 0; i < g.getNumChildren(); i++) {
                printf("frame %s %u\n", name.c_str(), i);
                shown(g, i);
            }
        }
        traverse(g);
    }
};

// Every light point, in its node's coordinates.
struct LightPoints : osg::NodeVisitor {
    LightPoints() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node &n) override
    {
        if (osgSim::LightPointNode *lpn = dynamic_cast<osgSim::LightPointNode *>(&n))
            for (unsigned i = 0; i < lpn->getNumLightPoints(); i++) {
                const osgSim::LightPoint &lp = lpn->getLightPoint(i);
                const osgSim::DirectionalSector *ds =
                    dynamic_cast<const osgSim::DirectionalSector *>(lp._sector.get());
                const osg::Vec3 d = ds != NULL ? ds->getDirection() : osg::Vec3(0, 0, 0);
                printf("lp %s %.7g %.7g %.7g", lpn->getName().empty() ? "-" : lpn->getName().c_str(),
                       lp._position.x(), lp._position.y(), lp._position.z());
                put(lp._color, 4);
                printf("  %.7g %.7g %.7g\n", d.x(), d.y(), d.z());
            }
        traverse(n);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: read_flt_osg FILE.flt\n");
        return 2;
    }
    osg::ref_ptr<osg::Node> node = osgDB::readNodeFile(argv[1]);
    if (!node)
        return 1;
    if (argc > 2 && std::string(argv[2]) == "tris") {
        Tris t;
        node->accept(t);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "lightpoints") {
        LightPoints l;
        node->accept(l);
        return 0;
    }
    if (argc > 2 && std::string(argv[2]) == "switches") {
        printf("scene\n");
        Tris t;
        node->accept(t);
        Switches s;
        node->accept(s);
        return 0;
    }
    Dump d;
    node->accept(d);
    return 0;
}
