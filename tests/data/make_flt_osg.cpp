// Writes OpenFlight files with OpenSceneGraph's writer, for the record
// stream's tests and benchmark: an independent source of such files.
//
//   make_flt_osg OUT.flt VERSION scene
//       a group, a level of detail, a switch, a transform, triangles,
//       quads and a polygon with colours, normals and texture
//       coordinates, and a material
//   make_flt_osg OUT.flt VERSION grid N
//       one geode of N coloured triangles with normals
//   make_flt_osg OUT.flt VERSION palettes
//       white triangles of three materials, one of them textured with the
//       image tex.rgb (written beside OUT.flt), and a local and a spot light
//   make_flt_osg OUT.flt VERSION attr
//       one textured triangle per texture setting (filters, wraps,
//       environment), each with its own image attrN.rgb beside OUT.flt, for
//       which the writer adds attrN.rgb.attr
//   make_flt_osg OUT.flt VERSION hierarchy
//       transforms, LODs, switches, DOFs, sequences and external references
//       (child.flt is written beside OUT.flt)
//   make_flt_osg OUT.flt VERSION tiles
//       a master file of external references to tiles, as a database of
//       several files is written: tile0.flt to tile2.flt beside OUT.flt and
//       far/tile3.flt, which references leaf.flt beside itself; tile0 is
//       textured with tile.rgb, named without a folder (write from the
//       folder of OUT.flt)
//   make_flt_osg OUT.flt VERSION quadref CELL [NAME...]
//       a quad over x from 10 CELL to 10 CELL + 8 and y from 0 to 8, and
//       external references to the files named
//   make_flt_osg OUT.flt VERSION cliptex
//       two textured patches under a group and an untextured marker; the
//       patches' texture names the clip texture terrain.ct beside OUT.flt
//   make_flt_osg OUT.flt VERSION behaviors
//       DOF transforms with limited and free translations and rotations,
//       with and without a put frame, and a multi-switch of four masks
//   make_flt_osg OUT.flt VERSION textures [N]
//       quads of four textures (texN.rgb beside OUT.flt) in named geodes
//       under a transform and a group, then N more quads of a texture each;
//       prints instead every triangle in its geode's coordinates,
//       "t TEXTURE GEODE x y z s t x y z s t x y z s t", and each geode's
//       matrix to the root, "m GEODE m00 m01 .. m33"
//   make_flt_osg OUT.flt VERSION meshes
//       triangle strips, fans and quad strips (which the writer stores as
//       meshes: a vertex pool and primitives, the longest strip past one
//       record's length), indexed triangles and polygons, with per-vertex
//       and overall colours and normals, texture coordinates, and faces
//       and meshes of two and four texture units (meshN.rgb beside OUT.flt)
//   make_flt_osg OUT.flt VERSION keyholes
//       faces whose outline passes one place twice: a keyhole (a 4 x 4
//       square with a 2 x 2 hole reached from a corner by a slit of no
//       width, area 12) at z = 0, the same with its corners stored once
//       and named twice by index at z = 2, a U of area 7 with a corner
//       given twice in a row at z = 1; a triangle of area 8 with a bent
//       tail of no width at z = 3 and spikes of no width in line through
//       a corner (area 1.5) at z = 4, the two again in a tilted plane
//   make_flt_osg OUT.flt VERSION switches SEED
//       a random scene of the seed: switches and multi-switches over
//       faces, LODs of one centre, groups and transforms under random
//       masks, sequences of LOD frames of one centre, a DOF under a
//       transform, and sequences of geodes of one to three triangles;
//       every triangle lies apart from the others
//   make_flt_osg OUT.flt VERSION degenerate
//       faces of no area under a group: a triangle whose corners lie on
//       one line and a quad whose corners lie at one place
//   make_flt_osg OUT.flt VERSION shading
//       four 0.5 x 0.5 quads facing +Z in a row along x from -1.1, 0.8
//       apart, each of one colour, its own for each: lighting turned off
//       with an overall colour and with vertex colours (which the writer
//       stores as light modes 0 and 1, naming no material), then lighting
//       left on with the two (light modes 2 and 3, naming the writer's
//       default material)
//   make_flt_osg OUT.flt VERSION lightpoints
//       light points of three nodes, each one record: two omnidirectional
//       points (red at (-1, 0, 0), green at (1, 0, 0)), two facing -Y
//       through a directional sector of 90 by 60 degrees (blue at
//       (-1, 0, 1), yellow at (1, 0, 1)), and one flashing white point at
//       (0, 0, -1); pixel sizes 5 to 20 on every node
//   make_flt_osg OUT.flt VERSION billboards
//       two billboards of unlit coloured quads in the x-z plane: one turned
//       about the z axis (axial) over x from -2 to 0 and z from -1 to 1,
//       one turned about its point over x from 0.5 to 2 and z from -0.5
//       to 1.5
// VERSION is 15.7, 15.8 or 16.1. Prints every vertex it wrote, "x y z" a
// line, for the test to compare.
#include <osg/Billboard>
#include <osg/Geode>
#include <osg/ProxyNode>
#include <osg/Sequence>
#include <osgSim/DOFTransform>
#include <osgSim/LightPointNode>
#include <osgSim/MultiSwitch>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/LightSource>
#include <osg/LOD>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/StateSet>
#include <osg/Switch>
#include <osg/TexEnv>
#include <osg/Texture2D>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/WriteFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

osg::Node *palettes(const std::string &out)
{
    osg::Group *root = new osg::Group;
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    memset(image->data(), 0x80, image->getTotalSizeInBytes());
    // The image and the attribute file the writer adds go beside OUT.flt.
    const std::string dir = osgDB::getFilePath(out);
    const std::string name = (dir.empty() ? std::string() : dir + "/") + "tex.rgb";
    osgDB::writeImageFile(*image, name);
    image->setFileName(name);
    for (int m = 0; m < 3; m++) {
        osg::Geode *geode = new osg::Geode;
        osg::Geometry *g = geometry(GL_TRIANGLES, {{0, 0, (float)m}, {1, 0, (float)m}, {0, 1, (float)m}},
                                    m == 2);
        osg::Vec4Array *white = new osg::Vec4Array;
        white->push_back(osg::Vec4(1, 1, 1, 1));
        g->setColorArray(white, osg::Array::BIND_OVERALL);
        geode->addDrawable(g);
        osg::Material *mtl = new osg::Material;
        const float b = 0.1f + 0.2f * m;
        mtl->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(b, b + 0.05f, b + 0.1f, 1));
        mtl->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(b + 0.3f, b, b, 1));
        mtl->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.5f, 0.5f, b, 1));
        mtl->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(0, b, 0, 1));
        mtl->setShininess(osg::Material::FRONT_AND_BACK, 10.0f + 20 * m);
        osg::StateSet *ss = geode->getOrCreateStateSet();
        ss->setAttribute(mtl);
        if (m == 2)
            ss->setTextureAttributeAndModes(0, new osg::Texture2D(image.get()));
        root->addChild(geode);
    }
    for (int l = 0; l < 2; l++) {
        osg::LightSource *ls = new osg::LightSource;
        osg::Light *light = new osg::Light(l);
        light->setAmbient(osg::Vec4(0.1f, 0.2f, 0.3f, 1));
        light->setDiffuse(osg::Vec4(0.4f, 0.5f, 0.6f, 1));
        light->setSpecular(osg::Vec4(0.7f, 0.8f, 0.9f, 1));
        light->setPosition(osg::Vec4(1 + l, 2, 3, 1));
        if (l == 1) {
            light->setDirection(osg::Vec3(0, 0.6f, -0.8f));
            light->setSpotExponent(4);
            light->setSpotCutoff(25);
        }
        ls->setLight(light);
        root->addChild(ls);
    }
    return root;
}

osg::Node *attrs(const std::string &out)
{
    const GLenum mins[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                           GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                           GL_LINEAR_MIPMAP_LINEAR};
    const GLenum mags[] = {GL_NEAREST, GL_LINEAR};
    const GLenum wraps[] = {GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER,
                            GL_MIRRORED_REPEAT};
    const GLenum envs[] = {GL_MODULATE, GL_BLEND, GL_DECAL, GL_REPLACE, GL_ADD};
    const std::string dir = osgDB::getFilePath(out);
    osg::Group *root = new osg::Group;
    for (int i = 0; i < 10; i++) {
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(4, 4, 1, i % 2 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE);
        memset(image->data(), 0x40 + i, image->getTotalSizeInBytes());
        const std::string name =
            (dir.empty() ? std::string() : dir + "/") + "attr" + std::to_string(i) + ".rgb";
        osgDB::writeImageFile(*image, name);
        image->setFileName(name);
        osg::Geode *geode = new osg::Geode;
        geode->addDrawable(geometry(GL_TRIANGLES, {{0, 0, (float)i}, {1, 0, (float)i}, {0, 1, (float)i}},
                                    true));
        osg::Texture2D *t = new osg::Texture2D(image.get());
        t->setFilter(osg::Texture::MIN_FILTER, (osg::Texture::FilterMode)mins[i % 6]);
        t->setFilter(osg::Texture::MAG_FILTER, (osg::Texture::FilterMode)mags[i % 2]);
        t->setWrap(osg::Texture::WRAP_S, (osg::Texture::WrapMode)wraps[i % 5]);
        t->setWrap(osg::Texture::WRAP_T, (osg::Texture::WrapMode)wraps[(i + 2) % 5]);
        osg::StateSet *ss = geode->getOrCreateStateSet();
        ss->setTextureAttributeAndModes(0, t);
        ss->setTextureAttribute(0, new osg::TexEnv((osg::TexEnv::Mode)envs[i % 5]));
        root->addChild(geode);
    }
    return root;
}

// A named group holding an empty named group (the writer leaves out empty
// groups' children, and a name tells the nodes apart).
osg::Group *leaf(const char *name)
{
    osg::Group *g = new osg::Group;
    g->setName(name);
    osg::Group *in = new osg::Group;
    in->setName(std::string(name).substr(0, 5) + "_in");
    g->addChild(in);
    return g;
}

// Groups, transforms over groups, LODs, a switch and a multi-switch, DOF
// transforms, sequences and external references: child.flt (written beside
// OUT.flt) twice and missing.flt once.
osg::Node *hierarchy(const std::string &out, const std::string &version)
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    osg::MatrixTransform *xf = new osg::MatrixTransform(
        osg::Matrix::rotate(osg::DegreesToRadians(30.0), osg::Vec3(0, 0, 1)) *
        osg::Matrix::translate(10, 20, 30));
    xf->setName("xf");
    osg::MatrixTransform *xf2 = new osg::MatrixTransform(
        osg::Matrix::scale(2, 2, 2) *
        osg::Matrix::rotate(osg::DegreesToRadians(45.0), osg::Vec3(1, 0, 0)));
    xf2->setName("xf2");
    xf2->addChild(leaf("deep"));
    xf->addChild(xf2);
    root->addChild(xf);
    osg::LOD *lod = new osg::LOD;
    lod->setName("lod");
    lod->addChild(leaf("near"), 0.0f, 100.0f);
    lod->addChild(leaf("far"), 100.0f, 500.0f);
    lod->setCenter(osg::Vec3(1, 2, 3));
    root->addChild(lod);
    osg::Switch *sw = new osg::Switch;
    sw->setName("sw");
    sw->addChild(leaf("sa"), true);
    sw->addChild(leaf("sb"), false);
    sw->addChild(leaf("sc"), true);
    root->addChild(sw);
    osgSim::MultiSwitch *ms = new osgSim::MultiSwitch;
    ms->setName("ms");
    ms->addChild(leaf("m0"));
    ms->addChild(leaf("m1"));
    ms->addChild(leaf("m2"));
    for (int c = 0; c < 3; c++) {
        ms->setValue(0, c, c != 2);
        ms->setValue(1, c, c != 0);
    }
    ms->setActiveSwitchSet(1);
    root->addChild(ms);
    for (int d = 0; d < 2; d++) {
        osgSim::DOFTransform *dof = new osgSim::DOFTransform;
        dof->setName(d == 0 ? "dof" : "dof2");
        osg::Matrix inv = osg::Matrix::rotate(osg::DegreesToRadians(20.0 + 50 * d),
                                              osg::Vec3(0.3f, 0.4f, 0.8f)) *
                          osg::Matrix::translate(5, -3, 2 + d);
        dof->setInversePutMatrix(inv);
        dof->setPutMatrix(osg::Matrix::inverse(inv));
        dof->setCurrentHPR(osg::Vec3(osg::DegreesToRadians(30.0f), osg::DegreesToRadians(20.0f),
                                     osg::DegreesToRadians(10.0f + 25 * d)));
        dof->setCurrentTranslate(osg::Vec3(1, 2, 3));
        dof->setCurrentScale(osg::Vec3(1, 1.5f, 2));
        dof->setMaxHPR(osg::Vec3(3, 3, 3));
        dof->setMaxScale(osg::Vec3(4, 4, 4));
        dof->setMaxTranslate(osg::Vec3(9, 9, 9));
        dof->addChild(leaf(d == 0 ? "dofc" : "dofc2"));
        root->addChild(dof);
    }
    for (int q = 0; q < 2; q++) {
        osg::Sequence *seq = new osg::Sequence;
        seq->setName(q == 0 ? "seqloop" : "seqswing");
        for (int c = 0; c < 3; c++)
            seq->addChild(leaf(q == 0 ? "sl" : "ss"), 0.1);
        seq->setInterval(q == 0 ? osg::Sequence::LOOP : osg::Sequence::SWING, 0, -1);
        seq->setDuration(1.0f, -1);
        seq->setMode(osg::Sequence::START);
        root->addChild(seq);
    }
    const char *refs[3] = {"child.flt", "child.flt", "missing.flt"};
    for (int r = 0; r < 3; r++) {
        osg::ProxyNode *px = new osg::ProxyNode;
        px->setName(r == 0 ? "ref0" : r == 1 ? "ref1" : "ref2");
        px->setFileName(0, refs[r]);
        root->addChild(px);
    }
    osg::ref_ptr<osg::Group> child = leaf("kid");
    const std::string dir = osgDB::getFilePath(out);
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("version=" + version);
    osgDB::writeNodeFile(*child, (dir.empty() ? std::string() : dir + "/") + "child.flt",
                         options.get());
    return root;
}

// A geode of one quad over x from 10 cell to 10 cell + 8 and y from 0 to 8.
osg::Geode *square(const std::string &name, int cell, bool textured)
{
    const float x = 10.0f * (float)cell;
    osg::Geode *geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(
        geometry(GL_QUADS, {{x, 0, 0}, {x + 8, 0, 0}, {x + 8, 8, 0}, {x, 8, 0}}, textured));
    return geode;
}

// The square of the cell and external references to the files named
// (which may be this file itself, or reference it in turn).
osg::Node *quadRef(int cell, char **names, int count)
{
    osg::Group *root = new osg::Group;
    root->setName("q" + std::to_string(cell));
    root->addChild(square("s" + std::to_string(cell), cell, false));
    for (int i = 0; i < count; i++) {
        osg::ProxyNode *px = new osg::ProxyNode;
        px->setFileName(0, names[i]);
        root->addChild(px);
    }
    return root;
}

// The tiles of a master file: tile k a square of two triangles over x
// from 10k to 10k + 8 and y from 0 to 8 (the leaf of far/tile3.flt in the
// fifth cell), each file written with the master's version; tile0's
// square textured with tile.rgb.
osg::Node *tiles(const std::string &out, const std::string &version)
{
    const std::string dir = osgDB::getFilePath(out);
    const std::string at = dir.empty() ? std::string() : dir + "/";
    osgDB::makeDirectory(at + "far");
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options("version=" + version);
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    memset(image->data(), 0xc0, image->getTotalSizeInBytes());
    osgDB::writeImageFile(*image, at + "tile.rgb");
    image->setFileName("tile.rgb");
    for (int k = 0; k < 3; k++) {
        osg::ref_ptr<osg::Geode> tile = square("tile" + std::to_string(k), k, k == 0);
        if (k == 0)
            tile->getOrCreateStateSet()->setTextureAttributeAndModes(
                0, new osg::Texture2D(image.get()));
        osgDB::writeNodeFile(*tile, at + "tile" + std::to_string(k) + ".flt", options.get());
    }
    osg::ref_ptr<osg::Group> far = new osg::Group;
    far->setName("tile3");
    far->addChild(square("t3", 3, false));
    osg::ProxyNode *leafRef = new osg::ProxyNode;
    leafRef->setFileName(0, "leaf.flt");
    far->addChild(leafRef);
    osgDB::writeNodeFile(*far, at + "far/tile3.flt", options.get());
    osg::ref_ptr<osg::Geode> leaf = square("leaf", 4, false);
    osgDB::writeNodeFile(*leaf, at + "far/leaf.flt", options.get());

    osg::Group *master = new osg::Group;
    master->setName("master");
    for (const char *name : {"tile0.flt", "tile1.flt", "tile2.flt", "far/tile3.flt"}) {
        osg::ProxyNode *px = new osg::ProxyNode;
        px->setFileName(0, name);
        master->addChild(px);
    }
    return master;
}

// Two patches under the group "patch" textured with the clip texture
// terrain.ct (the name only: the test writes the file), and an untextured
// marker beside them.
osg::Node *clipTextured(const std::string &out)
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    osg::Group *patch = new osg::Group;
    patch->setName("patch");
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    memset(image->data(), 0x80, image->getTotalSizeInBytes());
    const std::string dir = osgDB::getFilePath(out);
    image->setFileName((dir.empty() ? std::string() : dir + "/") + "terrain.ct");
    osg::Texture2D *texture = new osg::Texture2D(image.get());
    for (int p = 0; p < 2; p++) {
        osg::Geode *geode = new osg::Geode;
        geode->setName(p == 0 ? "west" : "east");
        const float x = 10.0f * p;
        geode->addDrawable(geometry(GL_QUADS, {{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 10, 1}, {x, 10, 1}},
                                    true));
        geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture);
        patch->addChild(geode);
    }
    root->addChild(patch);
    osg::Geode *marker = new osg::Geode;
    marker->setName("marker");
    marker->addDrawable(geometry(GL_TRIANGLES, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, false));
    root->addChild(marker);
    return root;
}

// DOFs for the behaviour filters: "dofl" limits x and z translation, yaw
// and roll (y translation and pitch free) under a put frame; "doff" is free
// everywhere, without a put frame; "dofa" limits everything, with limits
// the wrong way round in y. A multi-switch "ms" of four masks shows mask 2.
osg::Node *behaviors()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    const float deg = osg::DegreesToRadians(1.0f);
    struct Dof {
        const char *name, *child;
        unsigned long flags;
        bool put;
        osg::Vec3 minT, maxT, curT, incT, minHPR, maxHPR, curHPR, incHPR;
    } const dofs[] = {
        {"dofl", "doflc", 0x80000000ul | 0x20000000ul | 0x04000000ul | 0x08000000ul, true,
         osg::Vec3(-2, -1, 0.5f), osg::Vec3(3, 1, 4), osg::Vec3(1, 0.5f, 2), osg::Vec3(0.5f, 0, 0.25f),
         osg::Vec3(-30, -10, -45), osg::Vec3(60, 10, 45), osg::Vec3(20, 5, 10), osg::Vec3(5, 0, 15)},
        {"doff", "dofc", 0, false, osg::Vec3(-1, -1, -1), osg::Vec3(1, 1, 1), osg::Vec3(0.25f, -0.5f, 0.75f),
         osg::Vec3(0, 0, 0), osg::Vec3(-5, -5, -5), osg::Vec3(5, 5, 5), osg::Vec3(2, 3, 4),
         osg::Vec3(1, 1, 1)},
        {"dofa", "dofac", 0xfc000000ul, true, osg::Vec3(-1, 2, -3), osg::Vec3(1, -2, 3),
         osg::Vec3(0, 0, 0), osg::Vec3(0, 0, 0), osg::Vec3(-90, -20, -180), osg::Vec3(90, 20, 180),
         osg::Vec3(0, 0, 0), osg::Vec3(0, 0, 0)},
    };
    for (const Dof &d : dofs) {
        osgSim::DOFTransform *dof = new osgSim::DOFTransform;
        dof->setName(d.name);
        if (d.put) {
            osg::Matrix inv = osg::Matrix::rotate(osg::DegreesToRadians(35.0), osg::Vec3(0.2f, 0.5f, 0.8f)) *
                              osg::Matrix::translate(4, -2, 1);
            dof->setInversePutMatrix(inv);
            dof->setPutMatrix(osg::Matrix::inverse(inv));
        }
        dof->setMinTranslate(d.minT);
        dof->setMaxTranslate(d.maxT);
        dof->setCurrentTranslate(d.curT);
        dof->setIncrementTranslate(d.incT);
        dof->setMinHPR(d.minHPR * deg);
        dof->setMaxHPR(d.maxHPR * deg);
        dof->setCurrentHPR(d.curHPR * deg);
        dof->setIncrementHPR(d.incHPR * deg);
        dof->setMinScale(osg::Vec3(1, 1, 1));
        dof->setMaxScale(osg::Vec3(1, 1, 1));
        dof->setCurrentScale(osg::Vec3(1, 1.5f, 2));
        dof->setLimitationFlags(d.flags);
        dof->addChild(leaf(d.child));
        root->addChild(dof);
    }
    osgSim::MultiSwitch *ms = new osgSim::MultiSwitch;
    ms->setName("ms");
    for (int c = 0; c < 3; c++)
        ms->addChild(leaf(c == 0 ? "m0" : c == 1 ? "m1" : "m2"));
    for (int k = 0; k < 4; k++)
        for (int c = 0; c < 3; c++)
            ms->setValue(k, c, ((k + 1) >> c) & 1);
    ms->setActiveSwitchSet(2);
    root->addChild(ms);
    return root;
}

// One geode of quads (four corners each) textured by image `tex`; prints
// the triangles of each quad (0 1 2, 0 2 3) and the geode's matrix.
osg::Geode *texturedQuads(const char *name, osg::Image *image, int tex,
                          const std::vector<osg::Vec3> &corners, const osg::Matrix &toRoot)
{
    osg::Geode *geode = new osg::Geode;
    geode->setName(name);
    osg::Geometry *g = new osg::Geometry;
    osg::Vec3Array *coords = new osg::Vec3Array(corners.begin(), corners.end());
    osg::Vec2Array *st = new osg::Vec2Array;
    for (size_t i = 0; i < corners.size(); i++)
        st->push_back(osg::Vec2(0.1f * corners[i].x() + 0.05f * corners[i].z(),
                                0.1f * corners[i].y() + 0.5f));
    osg::Vec4Array *white = new osg::Vec4Array;
    white->push_back(osg::Vec4(1, 1, 1, 1));
    g->setVertexArray(coords);
    g->setColorArray(white, osg::Array::BIND_OVERALL);
    g->setTexCoordArray(0, st);
    g->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, (GLsizei)corners.size()));
    geode->addDrawable(g);
    geode->getOrCreateStateSet()->setTextureAttributeAndModes(0, new osg::Texture2D(image));
    for (size_t q = 0; q + 3 < corners.size(); q += 4) {
        const size_t tri[2][3] = {{q, q + 1, q + 2}, {q, q + 2, q + 3}};
        for (const auto &t : tri) {
            printf("t %d %s", tex, name);
            for (size_t k : t)
                printf(" %.9g %.9g %.9g %.9g %.9g", corners[k].x(), corners[k].y(),
                       corners[k].z(), (*st)[k].x(), (*st)[k].y());
            printf("\n");
        }
    }
    printf("m %s", name);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            printf(" %.9g", toRoot(i, j));
    printf("\n");
    return geode;
}

// Texture 0 in a0 under the transform; 1 in a1 under the transform and b1
// under the group; 2 in b2 and b3 (an upright quad) under the group; 3 in
// b4 (upright).
osg::Node *textures(const std::string &out, int more)
{
    const std::string dir = osgDB::getFilePath(out);
    std::vector<osg::ref_ptr<osg::Image>> images((size_t)(4 + more));
    for (int i = 0; i < 4 + more; i++) {
        images[i] = new osg::Image;
        images[i]->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
        memset(images[i]->data(), 0x30 + 0x20 * (i % 4), images[i]->getTotalSizeInBytes());
        const std::string name =
            (dir.empty() ? std::string() : dir + "/") + "tex" + std::to_string(i) + ".rgb";
        osgDB::writeImageFile(*images[i], name);
        images[i]->setFileName(name);
    }
    const osg::Matrix xm = osg::Matrix::rotate(osg::DegreesToRadians(30.0), osg::Vec3(0, 0, 1)) *
                           osg::Matrix::translate(5, 2, 1);
    osg::Group *root = new osg::Group;
    root->setName("root");
    osg::MatrixTransform *xa = new osg::MatrixTransform(xm);
    xa->setName("xa");
    xa->addChild(texturedQuads("a0", images[0].get(), 0,
                               {{0, 0, 0}, {10, 0, 0.5f}, {10, 8, 1}, {0, 8, 0.5f},
                                {10, 0, 0.5f}, {14, 0, 2}, {14, 8, 2}, {10, 8, 1}},
                               xm));
    xa->addChild(texturedQuads("a1", images[1].get(), 1,
                               {{0, -6, 0}, {4, -6, 0}, {4, -2, 0}, {0, -2, 0}}, xm));
    osg::Group *gb = new osg::Group;
    gb->setName("gb");
    gb->addChild(texturedQuads("b1", images[1].get(), 1,
                               {{-20, 0, 3}, {-16, 0, 3}, {-16, 4, 3}, {-20, 4, 3}},
                               osg::Matrix::identity()));
    gb->addChild(texturedQuads("b2", images[2].get(), 2,
                               {{-12, 0, 0}, {-8, 0, 0}, {-8, 3, 0}, {-12, 3, 0}},
                               osg::Matrix::identity()));
    gb->addChild(texturedQuads("b3", images[2].get(), 2,
                               {{-6, 0, 0}, {-6, 5, 0}, {-6, 5, 9}, {-6, 0, 9}},
                               osg::Matrix::identity()));
    gb->addChild(texturedQuads("b4", images[3].get(), 3,
                               {{-4, -4, 1}, {-4, -1, 1}, {-4, -1, 5}, {-4, -4, 5}},
                               osg::Matrix::identity()));
    root->addChild(xa);
    root->addChild(gb);
    for (int i = 4; i < 4 + more; i++) {
        const std::string name = "e" + std::to_string(i);
        const float x = (float)i;
        root->addChild(texturedQuads(name.c_str(), images[i].get(), i,
                                     {{x, 20, 0}, {x + 1, 20, 0}, {x + 1, 21, 0}, {x, 21, 0}},
                                     osg::Matrix::identity()));
    }
    return root;
}

// A 4 x 4 image beside OUT.flt, named NAME.
osg::Image *sideImage(const std::string &out, const std::string &name, int grey)
{
    osg::Image *image = new osg::Image;
    image->allocateImage(4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE);
    memset(image->data(), grey, image->getTotalSizeInBytes());
    const std::string dir = osgDB::getFilePath(out);
    const std::string path = (dir.empty() ? std::string() : dir + "/") + name;
    osgDB::writeImageFile(*image, path);
    image->setFileName(path);
    return image;
}

// One drawable of n vertices along a zigzag at height z: colours and
// normals per vertex, overall or none, texture coordinates on `units`
// units, drawn by `mode` (through indices when `indexed`).
osg::Geometry *zigzag(GLenum mode, int n, float z, osg::Array::Binding colors,
                      osg::Array::Binding normals, int units, bool indexed)
{
    osg::Geometry *g = new osg::Geometry;
    osg::Vec3Array *v = new osg::Vec3Array;
    for (int i = 0; i < n; i++) {
        const float a = 0.01f * i;
        v->push_back(mode == GL_TRIANGLE_FAN || mode == GL_POLYGON
                         ? osg::Vec3(i == 0 ? 0.0f : cosf(a * 3), i == 0 ? 0.0f : sinf(a * 3), z)
                         : osg::Vec3(0.5f * (i / 2), (float)(i % 2) + 0.05f * (i / 2), z + 0.01f * i));
    }
    g->setVertexArray(v);
    if (colors != osg::Array::BIND_OFF) {
        osg::Vec4Array *c = new osg::Vec4Array;
        const int k = colors == osg::Array::BIND_PER_VERTEX ? n : 1;
        for (int i = 0; i < k; i++)
            c->push_back(osg::Vec4(0.25f * (i % 4), 0.5f, 1.0f - 0.125f * (i % 8), 1.0f));
        g->setColorArray(c, colors);
    }
    if (normals != osg::Array::BIND_OFF) {
        osg::Vec3Array *nv = new osg::Vec3Array;
        const int k = normals == osg::Array::BIND_PER_VERTEX ? n : 1;
        for (int i = 0; i < k; i++) {
            osg::Vec3 d(0.1f * (i % 3), -0.1f, 1.0f);
            d.normalize();
            nv->push_back(d);
        }
        g->setNormalArray(nv, normals);
    }
    for (int u = 0; u < units; u++) {
        osg::Vec2Array *t = new osg::Vec2Array;
        for (int i = 0; i < n; i++)
            t->push_back(osg::Vec2((*v)[i].x() + u, (*v)[i].y() * (u + 1)));
        g->setTexCoordArray(u, t);
    }
    if (indexed) {
        osg::DrawElementsUShort *e = new osg::DrawElementsUShort(mode);
        for (int i = 0; i < n; i++)
            e->push_back((unsigned short)i);
        g->addPrimitiveSet(e);
    } else {
        g->addPrimitiveSet(new osg::DrawArrays(mode, 0, (GLsizei)n));
    }
    return g;
}

// Strips, fans and quad strips (meshes), indexed triangles and polygons
// (faces), and two and four texture units on both.
osg::Node *meshes(const std::string &out)
{
    const osg::Array::Binding per = osg::Array::BIND_PER_VERTEX, all = osg::Array::BIND_OVERALL,
                              off = osg::Array::BIND_OFF;
    struct Kind {
        const char *name;
        GLenum mode;
        int n;
        osg::Array::Binding colors, normals;
        int units;
        bool indexed;
    } const kinds[] = {
        {"strip", GL_TRIANGLE_STRIP, 9, per, per, 1, false},
        {"fan", GL_TRIANGLE_FAN, 7, all, all, 0, false},
        {"qstrip", GL_QUAD_STRIP, 10, per, off, 1, false},
        {"istrip", GL_TRIANGLE_STRIP, 6, all, per, 0, true},
        {"itris", GL_TRIANGLES, 9, per, per, 1, true},
        {"ipoly", GL_POLYGON, 6, all, all, 0, true},
        {"strip2", GL_TRIANGLE_STRIP, 8, per, per, 2, false},
        {"tris4", GL_TRIANGLES, 6, per, per, 4, false},
        {"fan4", GL_TRIANGLE_FAN, 6, per, off, 4, false},
        {"long", GL_TRIANGLE_STRIP, 1500, per, per, 1, false},
    };
    osg::Group *root = new osg::Group;
    root->setName("root");
    std::vector<osg::ref_ptr<osg::Texture2D>> textures;
    for (int u = 0; u < 4; u++)
        textures.push_back(new osg::Texture2D(sideImage(out, "mesh" + std::to_string(u) + ".rgb",
                                                        0x40 + 0x30 * u)));
    float z = 0;
    for (const Kind &k : kinds) {
        osg::Geode *geode = new osg::Geode;
        geode->setName(k.name);
        geode->addDrawable(zigzag(k.mode, k.n, z, k.colors, k.normals, k.units, k.indexed));
        for (int u = 0; u < k.units; u++)
            geode->getOrCreateStateSet()->setTextureAttributeAndModes(u, textures[u].get());
        root->addChild(geode);
        z += 0.25f;
    }
    return root;
}

// ---- outlines that pass one place twice ----

osg::Node *keyholes()
{
    const std::vector<osg::Vec3> hole = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0},
                                         {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0}};
    const std::vector<osg::Vec3> u = {{0, 0, 1}, {3, 0, 1}, {3, 3, 1}, {2, 3, 1}, {2, 1, 1},
                                      {2, 1, 1}, {1, 1, 1}, {1, 3, 1}, {0, 3, 1}};
    osg::Geode *geode = new osg::Geode;
    geode->setName("keyholes");
    geode->addDrawable(geometry(GL_POLYGON, hole, false));
    geode->addDrawable(geometry(GL_POLYGON, u, false));
    // The keyhole's corners once each, the outline through them by index.
    std::vector<osg::Vec3> once;
    osg::DrawElementsUShort *e = new osg::DrawElementsUShort(GL_POLYGON);
    for (const osg::Vec3 &p : hole) {
        const osg::Vec3 at(p.x(), p.y(), 2);
        size_t k = 0;
        while (k < once.size() && once[k] != at)
            k++;
        if (k == once.size())
            once.push_back(at);
        e->push_back((unsigned short)k);
    }
    osg::Geometry *indexed = geometry(GL_POLYGON, once, false);
    indexed->setPrimitiveSet(0, e);
    geode->addDrawable(indexed);
    // Spikes and slits of no width in line with a corner: a triangle with
    // a bent tail, and spikes running in line through a corner, flat at
    // z = 3 and 4, then in a tilted plane at heights 20 and 21 along its
    // normal w (a corner (x, y) at x u + y v + h w).
    const std::vector<std::pair<double, double>> tail = {{0, 0},  {-1, -2}, {-3, -2}, {-2, -2},
                                                         {-1, -2}, {0, 0},  {4, 0},   {0, 4}};
    const std::vector<std::pair<double, double>> spikes = {{0, 4}, {0, 2}, {0, 0}, {0, 4},
                                                           {4, 0}, {4, 0}, {3, 1}, {1, 4}};
    const osg::Vec3d tu(0.6, 0, 0.8), tv(-0.64, 0.6, 0.48), tw(-0.48, -0.8, 0.36);
    const struct {
        const std::vector<std::pair<double, double>> *outline;
        double h;
        bool tilted;
    } faces[] = {{&tail, 3, false}, {&spikes, 4, false}, {&tail, 20, true}, {&spikes, 21, true}};
    for (const auto &f : faces) {
        std::vector<osg::Vec3> corners;
        for (const auto &c : *f.outline)
            corners.push_back(f.tilted ? osg::Vec3(tu * c.first + tv * c.second + tw * f.h)
                                       : osg::Vec3(c.first, c.second, f.h));
        geode->addDrawable(geometry(GL_POLYGON, corners, false));
    }
    return geode;
}

// ---- random scenes of switches and sequences ----

struct Random {
    std::mt19937 gen;
    explicit Random(unsigned seed) : gen(seed) {}
    int below(int n) { return (int)(gen() % (unsigned)n); }
};

// A geode named NAME of one triangle at height z (every triangle of a
// scene at its own height).
osg::Geode *triangle(const std::string &name, float z)
{
    osg::Geode *geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(zigzag(GL_TRIANGLES, 3, z, osg::Array::BIND_OVERALL,
                              osg::Array::BIND_OFF, 0, false));
    return geode;
}

// A child of a switch: a face (a geode of one triangle), a LOD of the
// given centre and ranges, a group or a transform over a triangle.
osg::Node *switchChild(Random &r, const std::string &name, float &z, const osg::Vec3 &centre,
                       float &next)
{
    switch (r.below(4)) {
    case 0: return triangle(name, z += 1);
    case 1: {
        osg::LOD *lod = new osg::LOD;
        lod->setName(name);
        lod->setCenter(centre);
        const float far = next + 50.0f * (1 + r.below(3));
        lod->addChild(triangle(name + "t", z += 1), next, far);
        next = far;
        return lod;
    }
    case 2: {
        osg::Group *g = new osg::Group;
        g->setName(name);
        g->addChild(triangle(name + "t", z += 1));
        return g;
    }
    default: {
        osg::MatrixTransform *x =
            new osg::MatrixTransform(osg::Matrix::rotate(0.3 * r.below(5), osg::Vec3(0, 0, 1)) *
                                     osg::Matrix::translate(r.below(7), 0, 0));
        x->setName(name);
        x->addChild(triangle(name + "t", z += 1));
        return x;
    }
    }
}

osg::Node *switches(unsigned seed)
{
    Random r(seed);
    osg::Group *root = new osg::Group;
    root->setName("root");
    float z = 0;
    for (int s = 0; s < 3; s++) {
        const std::string name = "sw" + std::to_string(s);
        const int n = 3 + r.below(5), masks = 1 + r.below(3);
        const osg::Vec3 centre(r.below(3), r.below(3), 0);
        float next = 0;
        osg::Group *sw;
        if (masks == 1 && r.below(2)) {
            osg::Switch *plain = new osg::Switch;
            for (int c = 0; c < n; c++)
                plain->addChild(switchChild(r, name + "c" + std::to_string(c), z, centre, next),
                                r.below(2) != 0);
            sw = plain;
        } else {
            osgSim::MultiSwitch *multi = new osgSim::MultiSwitch;
            for (int c = 0; c < n; c++)
                multi->addChild(switchChild(r, name + "c" + std::to_string(c), z, centre, next));
            for (int k = 0; k < masks; k++)
                for (int c = 0; c < n; c++)
                    multi->setValue(k, c, r.below(2) != 0);
            multi->setActiveSwitchSet(r.below(masks));
            sw = multi;
        }
        sw->setName(name);
        root->addChild(sw);
    }
    for (int q = 0; q < 2; q++) {
        osg::Sequence *seq = new osg::Sequence;
        seq->setName("seq" + std::to_string(q));
        const osg::Vec3 centre(0, r.below(3), 0);
        float next = 0;
        for (int f = 0, n = 2 + r.below(3); f < n; f++) {
            osg::LOD *lod = new osg::LOD;
            lod->setName(seq->getName() + "f" + std::to_string(f));
            lod->setCenter(centre);
            lod->addChild(triangle(lod->getName() + "t", z += 1), next, next + 100);
            next += 100;
            seq->addChild(lod, 0.1);
        }
        seq->setInterval(osg::Sequence::LOOP, 0, -1);
        seq->setDuration(1.0f, -1);
        seq->setMode(osg::Sequence::START);
        root->addChild(seq);
    }
    // A DOF under a transform: the writer keeps the transform as the
    // DOF's matrix record.
    osg::MatrixTransform *above = new osg::MatrixTransform(
        osg::Matrix::rotate(0.5, osg::Vec3(1, 0, 0)) * osg::Matrix::translate(1, 2, 5));
    osgSim::DOFTransform *dof = new osgSim::DOFTransform;
    dof->setName("dof");
    dof->setCurrentHPR(osg::Vec3(0.2f * r.below(5), 0.1f, 0));
    dof->setCurrentTranslate(osg::Vec3(r.below(3), 0, 1));
    dof->setCurrentScale(osg::Vec3(1, 1, 1));
    dof->setMaxScale(osg::Vec3(1, 1, 1));
    dof->addChild(triangle("doft", z += 1));
    above->addChild(dof);
    root->addChild(above);
    // Sequences of geodes of one to three triangles, which the writer
    // stores as faces directly below the animated group: a frame each.
    for (int q = 0; q < 2; q++) {
        osg::Sequence *seq = new osg::Sequence;
        seq->setName("fseq" + std::to_string(q));
        for (int f = 0, n = 2 + r.below(3); f < n; f++) {
            osg::Geode *geode = new osg::Geode;
            geode->addDrawable(zigzag(GL_TRIANGLES, 3 * (1 + r.below(3)), z += 1,
                                      osg::Array::BIND_OVERALL, osg::Array::BIND_OFF, 0, false));
            seq->addChild(geode, 0.1);
        }
        seq->setInterval(osg::Sequence::LOOP, 0, -1);
        seq->setDuration(1.0f, -1);
        seq->setMode(osg::Sequence::START);
        root->addChild(seq);
    }
    return root;
}

} // namespace

osg::Node *degenerate()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    osg::Geode *geode = new osg::Geode;
    geode->setName("flat");
    geode->addDrawable(geometry(GL_TRIANGLES, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false));
    geode->addDrawable(geometry(GL_QUADS, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, false));
    root->addChild(geode);
    return root;
}

osg::Node *shading()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    const osg::Vec4 colors[4] = {{1.0f, 0.5f, 0.25f, 1}, {0.25f, 1.0f, 0.5f, 1},
                                 {0.5f, 0.25f, 1.0f, 1}, {1.0f, 1.0f, 0.5f, 1}};
    for (int i = 0; i < 4; i++) {
        const float x = -1.1f + 0.8f * i;
        const bool perVertex = i % 2 == 1;
        osg::Geometry *g = geometry(
            GL_QUADS, {{x, 0, 0}, {x + 0.5f, 0, 0}, {x + 0.5f, 0.5f, 0}, {x, 0.5f, 0}}, false);
        osg::Vec4Array *c = new osg::Vec4Array;
        c->assign(perVertex ? 4 : 1, colors[i]);
        g->setColorArray(c, perVertex ? osg::Array::BIND_PER_VERTEX : osg::Array::BIND_OVERALL);
        osg::Geode *geode = new osg::Geode;
        geode->addDrawable(g);
        if (i < 2)
            geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        root->addChild(geode);
    }
    return root;
}

osg::Node *billboards()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    struct Board {
        osg::Billboard::Mode mode;
        float x0, z0, x1, z1;
    } boards[2] = {{osg::Billboard::AXIAL_ROT, -2, -1, 0, 1},
                   {osg::Billboard::POINT_ROT_WORLD, 0.5f, -0.5f, 2, 1.5f}};
    for (const Board &b : boards) {
        osg::Billboard *bb = new osg::Billboard;
        bb->setMode(b.mode);
        bb->setAxis(osg::Vec3(0, 0, 1));
        bb->setNormal(osg::Vec3(0, -1, 0));
        bb->addDrawable(geometry(GL_QUADS,
                                 {{b.x0, 0, b.z0}, {b.x1, 0, b.z0}, {b.x1, 0, b.z1},
                                  {b.x0, 0, b.z1}},
                                 false));
        bb->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        root->addChild(bb);
    }
    return root;
}

osg::Node *lightPoints()
{
    osg::Group *root = new osg::Group;
    root->setName("root");
    osgSim::LightPointNode *omni = new osgSim::LightPointNode;
    omni->setName("omni");
    omni->addLightPoint(osgSim::LightPoint(osg::Vec3(-1, 0, 0), osg::Vec4(1, 0, 0, 1)));
    omni->addLightPoint(osgSim::LightPoint(osg::Vec3(1, 0, 0), osg::Vec4(0, 1, 0, 1)));
    osgSim::LightPointNode *dir = new osgSim::LightPointNode;
    dir->setName("dir");
    osgSim::DirectionalSector *sector = new osgSim::DirectionalSector(
        osg::Vec3(0, -1, 0), osg::DegreesToRadians(90.0f), osg::DegreesToRadians(60.0f), 0.0f);
    const osg::Vec4 colors[2] = {{0, 0, 1, 1}, {1, 1, 0, 1}};
    for (int i = 0; i < 2; i++) {
        osgSim::LightPoint lp(osg::Vec3(i == 0 ? -1.0f : 1.0f, 0, 1), colors[i]);
        lp._sector = sector;
        dir->addLightPoint(lp);
    }
    osgSim::LightPointNode *flash = new osgSim::LightPointNode;
    flash->setName("flash");
    osgSim::LightPoint lp(osg::Vec3(0, 0, -1), osg::Vec4(1, 1, 1, 1));
    lp._blinkSequence = new osgSim::BlinkSequence;
    lp._blinkSequence->addPulse(0.5, osg::Vec4(1, 1, 1, 1));
    lp._blinkSequence->addPulse(0.5, osg::Vec4(0, 0, 0, 0));
    flash->addLightPoint(lp);
    for (osgSim::LightPointNode *n : {omni, dir, flash}) {
        n->setMinPixelSize(5);
        n->setMaxPixelSize(20);
        root->addChild(n);
    }
    return root;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: make_flt_osg OUT.flt VERSION "
                        "scene|grid N|palettes|attr|hierarchy|tiles|quadref CELL [NAME...]|"
                        "cliptex|behaviors|textures [N]|meshes|switches SEED|keyholes|"
                        "degenerate|shading|billboards|lightpoints\n");
        return 2;
    }
    const std::string kind = argv[3];
    osg::ref_ptr<osg::Node> node = kind == "grid" && argc > 4 ? grid(atoi(argv[4]))
                                   : kind == "palettes"        ? palettes(argv[1])
                                   : kind == "attr"            ? attrs(argv[1])
                                   : kind == "hierarchy"       ? hierarchy(argv[1], argv[2])
                                   : kind == "tiles"           ? tiles(argv[1], argv[2])
                                   : kind == "quadref" && argc > 4
                                       ? quadRef(atoi(argv[4]), argv + 5, argc - 5)
                                   : kind == "cliptex"         ? clipTextured(argv[1])
                                   : kind == "behaviors"       ? behaviors()
                                   : kind == "textures"
                                       ? textures(argv[1], argc > 4 ? atoi(argv[4]) : 0)
                                   : kind == "meshes"   ? meshes(argv[1])
                                   : kind == "switches" ? switches(argc > 4 ? atoi(argv[4]) : 1)
                                   : kind == "keyholes" ? keyholes()
                                   : kind == "degenerate" ? degenerate()
                                   : kind == "shading"    ? shading()
                                   : kind == "billboards" ? billboards()
                                   : kind == "lightpoints" ? lightPoints()
                                                          : scene();
    osg::ref_ptr<osgDB::Options> options =
        new osgDB::Options(std::string("version=") + argv[2]);
    return osgDB::writeNodeFile(*node, argv[1], options.get()) ? 0 : 1;
}
