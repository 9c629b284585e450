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
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/Material>
#include <osg/NodeVisitor>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osgDB/ReadFile>

#include <cstdio>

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
    Dump d;
    node->accept(d);
    return 0;
}
