// Writes OpenFlight files with OpenSceneGraph's writer, for the record
// stream's tests and benchmark: an independent source of such files.
//
//   make_flt_osg OUT.flt VERSION scene
//       a group, a level of detail, a switch, a transform, triangles,
//       quads and a polygon with colours, normals and texture
//       coordinates, and a material
//   make_flt_osg OUT.flt VERSION grid N
//       one geode of N coloured triangles with normals
// VERSION is 15.7, 15.8 or 16.1. Prints every vertex it wrote, "x y z" a
// line, for the test to compare.
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LOD>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/StateSet>
#include <osg/Switch>
#include <osgDB/WriteFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

osg::Geometry *geometry(GLenum mode, const std::vector<osg::Vec3> &v, bool texture)
{
    osg::Geometry *g = new osg::Geometry;
    osg::Vec3Array *coords = new osg::Vec3Array(v.begin(), v.end());
    osg::Vec4Array *colors = new osg::Vec4Array;
    osg::Vec3Array *normals = new osg::Vec3Array;
    osg::Vec2Array *tex = new osg::Vec2Array;
    for (size_t i = 0; i < v.size(); i++) {
        colors->push_back(osg::Vec4(0.25f * (i % 4), 0.5f, 1.0f, 1.0f));
        normals->push_back(osg::Vec3(0, 0, 1));
        tex->push_back(osg::Vec2(v[i].x(), v[i].y()));
    }
    g->setVertexArray(coords);
    g->setColorArray(colors, osg::Array::BIND_PER_VERTEX);
    g->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    if (texture)
        g->setTexCoordArray(0, tex);
    g->addPrimitiveSet(new osg::DrawArrays(mode, 0, (GLsizei)v.size()));
    for (const osg::Vec3 &p : v)
        printf("%.9g %.9g %.9g\n", p.x(), p.y(), p.z());
    return g;
}

osg::Node *scene()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    osg::Geode *tris = new osg::Geode;
    tris->setName("tris");
    tris->addDrawable(geometry(GL_TRIANGLES,
                               {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0.5f}, {3, 0, 0.5f},
                                {2, 1, 0.5f}},
                               true));
    osg::Geode *quads = new osg::Geode;
    quads->addDrawable(
        geometry(GL_QUADS, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}, false));
    osg::Material *mtl = new osg::Material;
    mtl->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.8f, 0.2f, 0.1f, 1.0f));
    mtl->setShininess(osg::Material::FRONT_AND_BACK, 30.0f);
    quads->getOrCreateStateSet()->setAttribute(mtl);
    osg::Geode *poly = new osg::Geode;
    poly->addDrawable(geometry(GL_POLYGON,
                               {{0, 0, -1}, {2, 0, -1}, {3, 1, -1}, {1, 2, -1}, {-1, 1, -1}},
                               false));
    osg::LOD *lod = new osg::LOD;
    lod->setName("lod");
    lod->addChild(quads, 0.0f, 100.0f);
    lod->setCenter(osg::Vec3(0.5f, 0.5f, 2.0f));
    osg::Switch *sw = new osg::Switch;
    sw->setName("switch");
    sw->addChild(poly, true);
    osg::MatrixTransform *xf = new osg::MatrixTransform(osg::Matrix::translate(10, 20, 30));
    xf->setName("xform");
    xf->addChild(tris);
    root->addChild(xf);
    root->addChild(lod);
    root->addChild(sw);
    return root;
}

osg::Node *grid(int n)
{
    std::vector<osg::Vec3> v;
    v.reserve((size_t)n * 3);
    for (int i = 0; i < n; i++) {
        const float x = (float)(i % 1000), y = (float)(i / 1000);
        v.push_back({x, y, 0});
        v.push_back({x + 1, y, 0});
        v.push_back({x, y + 1, 0.25f});
    }
    osg::Geode *geode = new osg::Geode;
    osg::Geometry *g = new osg::Geometry;
    g->setVertexArray(new osg::Vec3Array(v.begin(), v.end()));
    osg::Vec4Array *colors = new osg::Vec4Array;
    colors->push_back(osg::Vec4(1, 0.5f, 0.25f, 1));
    g->setColorArray(colors, osg::Array::BIND_OVERALL);
    osg::Vec3Array *normals = new osg::Vec3Array;
    normals->assign((size_t)n * 3, osg::Vec3(0, 0, 1));
    g->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, (GLsizei)v.size()));
    geode->addDrawable(g);
    return geode;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: make_flt_osg OUT.flt VERSION scene|grid N\n");
        return 2;
    }
    const std::string kind = argv[3];
    osg::ref_ptr<osg::Node> node = kind == "grid" && argc > 4 ? grid(atoi(argv[4])) : scene();
    osg::ref_ptr<osgDB::Options> options =
        new osgDB::Options(std::string("version=") + argv[2]);
    return osgDB::writeNodeFile(*node, argv[1], options.get()) ? 0 : 1;
}
