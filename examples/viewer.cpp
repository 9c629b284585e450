// The example viewer: a scene built in code (a ground grid of geodes,
// rows of boxes under DCSs turning every frame, a level-of-detail tower
// and a switch that blinks between two markers) seen by one channel in a
// pipe window, run by the frame loop at 60 Hz in phase FLOAT with the
// statistics overlay drawn over the picture. Given a database file (any
// format a loader reads, found through the database-utility library), it
// shows that database instead and flies round it, about the database's
// own up: +Z, or for a terrain the mean normal of its base faces, so that
// a grid placed on the earth is seen from above wherever it lies.
//
//   viewer [--frames N] [--shot N] [--output FILE] [--hold SECONDS] [DATABASE]
//
// runs N frames (default 600), saves what the window shows after frame
// --shot (default the last) as a run-length RGB image (default
// viewer.rgb), then keeps the window up for --hold seconds (default 0)
// without drawing. When it ends it prints the intervals between frames:
// their mean, how far that is from 1/60 s, and the 99th percentile of
// each interval's distance from 1/60 s; and the frames the overlay counted
// in its last update period, with those that missed their time. Each
// option may also be written --name=VALUE. Numbers are read whole: N
// from 2 (for --shot from 1) to 2147483647, a --shot past the last frame
// taken as the last, SECONDS from 0 to 86400; any other value, option or
// second database is named with what is wrong with it, and the viewer
// prints its usage line and ends with status 2. A picture that cannot be
// written is reported with the image library's reason; the viewer flies
// on, prints its figures and ends with status 1; a window that does not
// open ends it at once with status 1. The picture saved is the window's,
// at the size the window has then. Closing the window (from the window
// manager, or another client destroying it) ends the viewer, also while
// it holds the window: it says so, prints the figures of the frames flown
// and ends with status 3. Round a database, the near and far planes
// follow its bound as the eye's distance does, so a database of any size
// is in view.
#include <qv.h>
#include <zt.h>
#include <ztSphere.h>
#include <ztdu.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 800, kHeight = 600;
// The status of a run whose window was closed before its end.
const int kClosedStatus = 3;
const int kRows = 3, kBoxesPerRow = 6;
const double kMostHold = 86400.0; // a day

struct Options {
    int frames = 600;
    int shot = -1;
    const char *output = "viewer.rgb";
    double hold = 0.0;
    const char *database = NULL;
};

// The value of the option `name` at argv[*i]: the next argument
// (--output FILE) or what follows its '=' (--output=FILE); NULL when the
// argument is another, or the option's value is missing.
const char *optionValue(const char *name, int argc, char **argv, int *i)
{
    const char *arg = argv[*i];
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0)
        return NULL;
    if (arg[n] == '=')
        return arg + n + 1;
    if (arg[n] == '\0' && *i + 1 < argc)
        return argv[++*i];
    return NULL;
}

// The whole of `text` as a whole number from `least` to `most`.
bool wholeNumber(const char *text, long least, long most, int *out)
{
    if (!(isdigit((unsigned char)text[0]) || text[0] == '-' || text[0] == '+'))
        return false;
    char *end = NULL;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < least || v > most)
        return false;
    *out = (int)v;
    return true;
}

// The whole of `text` as a number of seconds from 0 to `most`.
bool seconds(const char *text, double most, double *out)
{
    if (!(isdigit((unsigned char)text[0]) || text[0] == '.' || text[0] == '+'))
        return false;
    char *end = NULL;
    errno = 0;
    const double v = strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(v >= 0.0 && v <= most))
        return false;
    *out = v;
    return true;
}

// The options; false, with the argument and what is wrong with it on
// stderr, when one is not an option, an option's value is missing or is
// not wholly a number in its range, or a second database is named.
bool parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; i++) {
        const int at = i;
        const char *v, *wrong = NULL;
        if ((v = optionValue("--frames", argc, argv, &i)) != NULL) {
            if (!wholeNumber(v, 2, INT_MAX, &o->frames))
                wrong = "not a whole number from 2 to 2147483647";
        } else if ((v = optionValue("--shot", argc, argv, &i)) != NULL) {
            if (!wholeNumber(v, 1, INT_MAX, &o->shot))
                wrong = "not a whole number from 1 to 2147483647";
        } else if ((v = optionValue("--output", argc, argv, &i)) != NULL) {
            o->output = v;
        } else if ((v = optionValue("--hold", argc, argv, &i)) != NULL) {
            if (!seconds(v, kMostHold, &o->hold))
                wrong = "not a number of seconds from 0 to 86400";
        } else if (argv[i][0] != '-' && o->database == NULL) {
            o->database = argv[i];
        } else {
            wrong = argv[i][0] != '-' ? "a second database"
                                      : "not an option, or an option without its value";
        }
        if (wrong != NULL) {
            if (i != at)
                fprintf(stderr, "viewer: %s %s: %s\n", argv[at], argv[i], wrong);
            else
                fprintf(stderr, "viewer: %s: %s\n", argv[at], wrong);
            return false;
        }
    }
    if (o->shot < 0 || o->shot > o->frames)
        o->shot = o->frames;
    return true;
}

// A block of floats from the toolkit's heap, filled from `v`.
float *floats(const std::vector<float> &v)
{
    float *p = static_cast<float *>(ztMemory::malloc((unsigned int)(v.size() * sizeof(float))));
    for (size_t i = 0; i < v.size(); i++)
        p[i] = v[i];
    return p;
}

// A lit geometry state of one colour.
ztGeoState *litState(float r, float g, float b)
{
    ztMaterial *mtl = new ztMaterial;
    mtl->setColorMode(ZTMTL_BOTH, 0);
    mtl->setColor(ZTMTL_AMBIENT, r, g, b);
    mtl->setColor(ZTMTL_DIFFUSE, r, g, b);
    static ztLight *sun = NULL;
    if (sun == NULL) {
        sun = new ztLight;
        sun->setPos(-0.6f, -0.3f, 0.8f, 0.0f);
        sun->setColor(ZTLT_DIFFUSE, 1.0f, 0.95f, 0.85f);
    }
    ztLight *lights[ZT_MAX_LIGHTS] = {sun};
    ztGeoState *gs = new ztGeoState;
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setAttr(ZTSTATE_LIGHTS, lights);
    return gs;
}

// A geode of quads, each given by its four corners and its normal.
ztGeode *quads(const std::vector<float> &corners, const std::vector<float> &normals,
               ztGeoState *state)
{
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims((int)(normals.size() / 3));
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, floats(corners), NULL);
    set->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, floats(normals), NULL);
    set->setGState(state);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, set);
    return geode;
}

// The ground: a 12 x 12 chequer, one geode per tile.
void addGround(ztGroup *group)
{
    ztGeoState *dark = litState(0.3f, 0.55f, 0.25f), *light = litState(0.45f, 0.7f, 0.35f);
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 12; j++) {
            const float x = 2.0f * (float)i - 12.0f, y = 2.0f * (float)j - 12.0f;
            ztAddChild(group, (ztNode *)quads({x, y, 0, x + 2, y, 0, x + 2, y + 2, 0, x, y + 2, 0},
                                              {0, 0, 1}, (i + j) % 2 ? light : dark));
        }
}

// A box of half-size s and height h standing on the origin: four sides
// and the top.
ztGeode *box(float s, float h, ztGeoState *state)
{
    const float x0 = -s, x1 = s, y0 = -s, y1 = s;
    return quads({x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h,   // front
                  x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h,   // right
                  x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h,   // back
                  x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h,   // left
                  x0, y0, h, x1, y0, h, x1, y1, h, x0, y1, h},  // top
                 {0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1}, state);
}

struct World {
    ztScene *scene;
    std::vector<ztDCS *> turning;
    ztSwitch *blink;
    // The flight round a loaded database: its centre and distance, the
    // light that follows the eye, and the axes the flight is laid in: up
    // is the database's own up, east and north complete it (x, y and z
    // unless the database leans).
    bool loaded;
    ztVec3 centre;
    float radius, distance;
    ztLightSource *sun;
    bool leans;
    ztVec3d east, north, up;
};

// The scene's own state, under whatever the database sets: lighting on,
// with a plain lit material, so geometry that brings no lighting of its
// own (a terrain of bare heights) is seen shaded by the viewer's light.
ztGeoState *defaultLitState()
{
    ztMaterial *mtl = ztNewMtl(NULL);
    ztMtlSide(mtl, ZTMTL_BOTH);
    ztMtlColorMode(mtl, ZTMTL_BOTH, ZTMTL_CMODE_OFF);
    ztMtlColor(mtl, ZTMTL_AMBIENT, 0.45f, 0.45f, 0.42f);
    ztMtlColor(mtl, ZTMTL_DIFFUSE, 0.8f, 0.78f, 0.72f);
    ztGeoState *gs = ztNewGState(NULL);
    ztGStateMode(gs, ZTSTATE_ENLIGHTING, 1);
    ztGStateAttr(gs, ZTSTATE_FRONTMTL, mtl);
    return gs;
}

// Adds to `sum` twice the vector area of every drawn terrain base face
// under `node`, in the database's coordinates (through `m`, the
// transforms above it).
void addTerrainUp(ztNode *node, const ztMatrix4d &m, double sum[3])
{
    if (node == NULL)
        return;
    if (ztIsOfType(node, ztGetASDClassType())) {
        const ztASD *asd = (const ztASD *)node;
        int numFaces = 0, numVerts = 0;
        void *faces = NULL, *verts = NULL;
        ztGetASDAttr(asd, ZTASD_ATTR_FACES, NULL, &numFaces, &faces);
        ztGetASDAttr(asd, ZTASD_ATTR_VERTICES, NULL, &numVerts, &verts);
        if (faces == NULL || verts == NULL)
            return;
        const int bases = std::min(ztGetASDNumBaseFaces(asd), numFaces);
        const ztTerrainFace *face = static_cast<const ztTerrainFace *>(faces);
        const ztTerrainVert *vert = static_cast<const ztTerrainVert *>(verts);
        for (int f = 0; f < bases; f++) {
            if (face[f].m & ZTASD_FACE_NODRAW)
                continue;
            double p[3][3];
            bool whole = true;
            for (int k = 0; k < 3; k++) {
                const int v = face[f].vert[k];
                if (v < 0 || v >= numVerts) {
                    whole = false;
                    break;
                }
                const float *q = vert[v].v0.vec;
                for (int c = 0; c < 3; c++)
                    p[k][c] = q[0] * m.mat[0][c] + q[1] * m.mat[1][c] + q[2] * m.mat[2][c] +
                              m.mat[3][c];
            }
            if (!whole)
                continue;
            const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            sum[0] += a[1] * b[2] - a[2] * b[1];
            sum[1] += a[2] * b[0] - a[0] * b[2];
            sum[2] += a[0] * b[1] - a[1] * b[0];
        }
        return;
    }
    if (!ztIsOfType(node, ztGetGroupClassType()))
        return;
    ztMatrix4d below = m;
    if (ztIsOfType(node, ztGetSCSClassType()) || ztIsOfType(node, ztGetDoubleSCSClassType())) {
        ztMatrix4d own;
        if (ztIsOfType(node, ztGetSCSClassType())) {
            ztMatrix single;
            ztGetSCSMat((ztSCS *)node, &single);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    own.mat[i][j] = single.mat[i][j];
        } else {
            ztGetDoubleSCSMat((ztDoubleSCS *)node, &own);
        }
        ztMultMat4d(&below, &own, &m);
    }
    ztGroup *group = (ztGroup *)node;
    for (int i = 0; i < ztGetNumChildren(group); i++)
        addTerrainUp(ztGetChild(group, i), below, sum);
}

// The database's own up, and east and north across it: the mean normal
// of its terrain's base faces, weighted by their areas; +Z when it holds
// no terrain. A grid placed on the earth, in earth-centred axes, leans
// as far as it lies from the pole; a terrain that leans less than 5
// degrees (a grid in a map projection, whose relief tilts the mean a
// little) is flown about +Z as every planar database is.
void findUp(ztNode *db, World *w)
{
    ztMatrix4d ident;
    ztMakeIdentMat4d(&ident);
    double sum[3] = {0.0, 0.0, 0.0};
    addTerrainUp(db, ident, sum);
    const double length = sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    w->east.set(1.0, 0.0, 0.0);
    w->north.set(0.0, 1.0, 0.0);
    w->up.set(0.0, 0.0, 1.0);
    w->leans = length > 0.0 && sum[2] < cos(5.0 * M_PI / 180.0) * length;
    if (!w->leans)
        return;
    w->up.set(sum[0] / length, sum[1] / length, sum[2] / length);
    // East is horizontal in the database's axes where it can be: across
    // +Z and up (on the earth, the local east); north completes the axes.
    ztVec3d east(-w->up[1], w->up[0], 0.0);
    if (east.length() < 1e-9)
        east.set(1.0, 0.0, 0.0);
    east.normalize();
    w->east = east;
    w->north.cross(w->up, w->east);
    printf("viewer: the database's up leans %.1f degrees from +Z; the flight follows it\n",
           acos(std::min(1.0, sum[2] / length)) * 180.0 / M_PI);
}

// A scene of the database in `name`; false when it does not load.
bool loadWorld(const char *name, World *w)
{
    // Files the database names (textures, references) are found beside it.
    std::string path = name;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? "." : path.substr(0, slash);
    const char *old = ztGetFilePath();
    if (old != NULL && old[0] != '\0')
        path += std::string(":") + old;
    ztFilePath(path.c_str());
    ztNode *db = ztdLoadFile(name);
    if (db == NULL)
        return false;
    w->scene = ztNewScene();
    ztSceneGState(w->scene, defaultLitState());
    w->sun = ztNewLSource();
    ztLSourcePos(w->sun, -0.6f, -0.3f, 0.8f, 0.0f);
    ztLSourceColor(w->sun, ZTLT_DIFFUSE, 1.0f, 0.95f, 0.85f);
    ztAddChild((ztGroup *)w->scene, (ztNode *)w->sun);
    w->blink = NULL;
    w->loaded = true;
    ztAddChild((ztGroup *)w->scene, db);
    ztSphere sphere;
    ztGetNodeBSphere(db, &sphere);
    w->centre = sphere.radius > 0.0f ? sphere.center : ztVec3(0.0f, 0.0f, 0.0f);
    w->radius = sphere.radius > 0.0f ? sphere.radius : 0.0f;
    w->distance = sphere.radius > 0.0f ? 1.6f * sphere.radius : 20.0f;
    findUp(db, w);
    return true;
}

World buildWorld()
{
    World w;
    w.loaded = false;
    w.sun = NULL;
    w.leans = false;
    w.scene = ztNewScene();
    ztGroup *root = ztNewGroup();
    addGround(root);

    // Rows of boxes, each on a DCS of its own.
    const float colours[kRows][3] = {{0.8f, 0.45f, 0.3f}, {0.35f, 0.5f, 0.85f},
                                     {0.85f, 0.75f, 0.3f}};
    for (int r = 0; r < kRows; r++) {
        ztGeoState *gs = litState(colours[r][0], colours[r][1], colours[r][2]);
        for (int i = 0; i < kBoxesPerRow; i++) {
            ztDCS *dcs = ztNewDCS();
            ztDCSTrans(dcs, -7.5f + 3.0f * (float)i, -4.0f + 4.0f * (float)r, 0.0f);
            ztAddChild((ztGroup *)dcs, (ztNode *)box(0.6f, 0.8f + 0.3f * (float)r, gs));
            ztAddChild(root, (ztNode *)dcs);
            w.turning.push_back(dcs);
        }
    }

    // A tower in two levels of detail: a stepped tower near, one block far.
    ztGeoState *stone = litState(0.75f, 0.7f, 0.65f);
    ztGroup *near = ztNewGroup();
    for (int i = 0; i < 4; i++) {
        ztDCS *step = ztNewDCS();
        ztDCSTrans(step, 0.0f, 0.0f, 1.0f * (float)i);
        ztAddChild((ztGroup *)step, (ztNode *)box(1.0f - 0.2f * (float)i, 1.0f, stone));
        ztAddChild(near, (ztNode *)step);
    }
    ztLOD *lod = ztNewLOD();
    ztVec3 centre(0.0f, 8.0f, 2.0f);
    ztLODCenter(lod, &centre);
    ztLODRange(lod, 0, 0.0f);
    ztLODRange(lod, 1, 30.0f);
    ztLODRange(lod, 2, 200.0f);
    ztAddChild((ztGroup *)lod, (ztNode *)near);
    ztAddChild((ztGroup *)lod, (ztNode *)box(1.0f, 4.0f, stone));
    ztDCS *tower = ztNewDCS();
    ztDCSTrans(tower, 0.0f, 8.0f, 0.0f);
    ztAddChild((ztGroup *)tower, (ztNode *)lod);
    ztAddChild(root, (ztNode *)tower);

    // A marker that blinks between red and white, once a second.
    w.blink = ztNewSwitch();
    ztAddChild((ztGroup *)w.blink, (ztNode *)box(0.4f, 2.5f, litState(0.9f, 0.15f, 0.1f)));
    ztAddChild((ztGroup *)w.blink, (ztNode *)box(0.4f, 2.5f, litState(0.95f, 0.95f, 0.95f)));
    ztDCS *post = ztNewDCS();
    ztDCSTrans(post, 6.0f, 8.0f, 0.0f);
    ztAddChild((ztGroup *)post, (ztNode *)w.blink);
    ztAddChild(root, (ztNode *)post);

    ztAddChild((ztGroup *)w.scene, (ztNode *)root);
    return w;
}

World world;

// The flight's height above the orbit's plane, as a share of its distance.
const float kRise = 0.35f;

// The near and far planes of the flight round a loaded database: the eye
// stays as far from the database's centre, so the bound lies between half
// the eye's way to it and twice the way past it, whatever the database's
// size.
void flightNearFar(float *nearD, float *farD)
{
    const float eye = world.distance * sqrtf(1.0f + kRise * kRise);
    *nearD = 0.5f * (eye - world.radius);
    *farD = 2.0f * (eye + world.radius);
}

// The flight round a database that leans: the same orbit, eye and light
// as round a level one, laid in the database's own axes.
void flyLeaning(ztChannel *chan, int frame)
{
    const double a = 0.004 * (double)frame + 0.3, d = world.distance;
    const ztVec3d &e = world.east, &n = world.north, &u = world.up;
    // A vector of the flight's axes in the database's.
    auto place = [&](double x, double y, double z, int c) {
        return x * e[c] + y * n[c] + z * u[c];
    };
    ztMatrix4d orient, axes, view;
    ztMakeEulerMat4d(&orient, -a * 180.0 / M_PI, -19.0, 0.0);
    ztMakeIdentMat4d(&axes);
    for (int c = 0; c < 3; c++) {
        axes.mat[0][c] = e[c];
        axes.mat[1][c] = n[c];
        axes.mat[2][c] = u[c];
    }
    ztMultMat4d(&view, &orient, &axes);
    for (int c = 0; c < 3; c++)
        view.mat[3][c] = world.centre.vec[c] + place(-d * sin(a), -d * cos(a), kRise * d, c);
    ztMatrix single;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            single.mat[i][j] = (float)view.mat[i][j];
    ztChanViewMat(chan, &single);
    ztLSourcePos(world.sun, (float)place(-sin(a - 0.5), -cos(a - 0.5), 1.6, 0),
                 (float)place(-sin(a - 0.5), -cos(a - 0.5), 1.6, 1),
                 (float)place(-sin(a - 0.5), -cos(a - 0.5), 1.6, 2), 0.0f);
}

// The APP callback: the boxes turn, the marker blinks, the eye drifts
// round the scene; then the default application traversal.
void animate(ztChannel *chan, void *)
{
    const int frame = ztGetFrameCount();
    if (world.loaded && world.leans) {
        flyLeaning(chan, frame);
        ztApp();
        return;
    }
    if (world.loaded) {
        const float a = 0.004f * (float)frame + 0.3f, d = world.distance;
        const ztVec3 &c = world.centre;
        ztVec3 xyz(c.vec[0] - d * sinf(a), c.vec[1] - d * cosf(a), c.vec[2] + kRise * d);
        ztVec3 hpr(-a * 180.0f / (float)M_PI, -19.0f, 0.0f);
        ztChanView(chan, &xyz, &hpr);
        // The light comes from over the eye's shoulder: from behind the eye
        // and high above, so whatever side is seen is lit and its relief
        // shades.
        ztLSourcePos(world.sun, -sinf(a - 0.5f), -cosf(a - 0.5f), 1.6f, 0.0f);
        ztApp();
        return;
    }
    for (size_t i = 0; i < world.turning.size(); i++)
        ztDCSRot(world.turning[i], (float)((frame * (2 + (int)i % 3)) % 360), 0.0f, 0.0f);
    ztSwitchVal(world.blink, (float)((frame / 60) % 2));
    const float a = 0.004f * (float)frame + 0.3f;
    ztVec3 xyz(-20.0f * sinf(a), -20.0f * cosf(a), 7.0f);
    ztVec3 hpr(-a * 180.0f / (float)M_PI, -17.0f, 0.0f);
    ztChanView(chan, &xyz, &hpr);
    ztApp();
}

// The image library's last message: its handler keeps it for the
// viewer's own report (the library's default prints it and ends the
// process).
std::string imageError;

void keepImageError(char *message)
{
    imageError = message;
    while (!imageError.empty() && imageError.back() == '\n')
        imageError.pop_back();
}

// The picture of the frame to save, with its statistics overlay: read
// from the back buffer in the pipe's swap, where every channel and overlay
// has drawn and the swap has not yet left the buffer undefined, at the
// size the window has then (a window manager or the user may have
// resized it).
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
} picture;

void keepAndSwap(ztPipe *, ztPipeWindow *pwin)
{
    int w = 0, h = 0;
    ztGetPWinSize(pwin, &w, &h);
    if (w > 0 && h > 0) {
        picture.width = w;
        picture.height = h;
        picture.rgb.resize((size_t)w * (size_t)h * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, picture.rgb.data());
    }
    ztSwapPWinBuffers(pwin);
}

// Writes the picture kept as a run-length RGB image; 0 on success.
int saveScreenshot(const char *path)
{
    imageError.clear();
    const int w = picture.width, h = picture.height;
    image_t *image = iopen(path, "w", IMG_RLE(1), 3, w, h, 3);
    if (image == NULL)
        return -1;
    isetname(image, "Zentro viewer");
    std::vector<unsigned short> row((size_t)w);
    int ok = 0;
    for (int y = 0; y < h; y++)
        for (int z = 0; z < 3; z++) {
            for (int x = 0; x < w; x++)
                row[(size_t)x] = picture.rgb[((size_t)y * (size_t)w + (size_t)x) * 3 + (size_t)z];
            if (putrow(image, row.data(), y, z) != w)
                ok = -1;
        }
    return iclose(image) != 0 ? -1 : ok;
}

// What became of the window: its configuration ran (in the draw stage of
// the first frame), and it opened there. A window can be closed in the
// frame it opened, before the viewer sees it open.
struct {
    bool configured = false, opened = false;
} windowState;

void openWindow(ztPipeWindow *pw)
{
    windowState.configured = true;
    ztOpenPWin(pw);
    if (ztIsPWinOpen(pw))
        windowState.opened = true;
}

// A window, and the window manager's atoms of its close request (None
// where no window manager made them).
struct Watched {
    Window window;
    Atom protocols, del;
};

// Whether an event tells that the watched window `arg` points to has
// gone: the server's word of its destruction, or the window manager's
// request to close it.
Bool windowGone(Display *, XEvent *ev, XPointer arg)
{
    const Watched &w = *reinterpret_cast<const Watched *>(arg);
    if (ev->type == DestroyNotify)
        return !ev->xany.send_event && ev->xdestroywindow.window == w.window;
    return ev->type == ClientMessage && ev->xclient.window == w.window &&
           ev->xclient.format == 32 && w.protocols != None &&
           ev->xclient.message_type == w.protocols && (Atom)ev->xclient.data.l[0] == w.del;
}

// Keeps the window up, without drawing, for `hold` seconds, or until it
// is closed: false then.
bool holdWindow(ztPipeWindow *pwin, double hold)
{
    Display *dsp = ztGetCurWSConnection();
    Watched w = {(Window)ztGetPWinWSWindow(pwin), None, None};
    if (dsp != NULL) {
        w.protocols = XInternAtom(dsp, "WM_PROTOCOLS", True);
        w.del = XInternAtom(dsp, "WM_DELETE_WINDOW", True);
    }
    const double end = ztGetTime() + hold;
    for (;;) {
        XEvent ev;
        if (dsp != NULL && w.window != 0 &&
            XCheckIfEvent(dsp, &ev, windowGone, reinterpret_cast<XPointer>(&w)))
            return false;
        const double left = end - ztGetTime();
        if (left <= 0.0)
            return true;
        const double step = std::min(left, 0.02);
        struct timespec rest = {(time_t)step, (long)((step - floor(step)) * 1e9)};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!parse(argc, argv, &opt)) {
        fprintf(stderr, "usage: viewer [--frames N] [--shot N] [--output FILE] "
                        "[--hold SECONDS] [DATABASE]\n");
        return 2;
    }
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    i_seterror(keepImageError);
    ztPhase(ZTPHASE_FLOAT);
    ztFrameRate(60.0f);

    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztPWinName(pwin, "Zentro viewer");
    ztPWinOriginSize(pwin, 0, 0, kWidth, kHeight);
    ztPWinConfigFunc(pwin, openWindow);
    ztConfigPWin(pwin);

    if (opt.database != NULL) {
        if (!loadWorld(opt.database, &world)) {
            fprintf(stderr, "viewer: could not load %s\n", opt.database);
            return 1;
        }
    } else {
        world = buildWorld();
    }
    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztChanScene(chan, world.scene);
    if (world.loaded) {
        float nearD, farD;
        flightNearFar(&nearD, &farD);
        ztChanNearFar(chan, nearD, farD);
    } else {
        ztChanNearFar(chan, 0.5f, 200.0f);
    }
    ztChanFOV(chan, 60.0f, -1.0f);
    ztChanTravFunc(chan, ZTTRAV_APP, animate);

    // The overlay: stage times with their graph, visible geometry and node
    // counts.
    ztFrameStats *stats = ztGetChanFStats(chan);
    const unsigned int shown = ZTFSTATS_ENTIMES | ZTSTATS_GEOMETRY | ZTFSTATS_ENDB;
    ztFStatsClass(stats, shown, ZTSTATS_ON);
    ztFStatsClassMode(stats, ZTSTATS_CLASS_GEOMETRY, ZTSTATS_GEOM_GSETS, ZTSTATS_SET);
    ztFStatsClassMode(stats, ZTFSTATS_DB, ZTFSTATS_DB_VISIBLE | ZTFSTATS_DB_EVAL, ZTSTATS_ON);
    ztChanStatsMode(chan, 1, shown);

    std::vector<double> returns;
    returns.reserve((size_t)std::min(opt.frames, 1 << 16));
    bool saved = true, closed = false;
    for (int i = 0; i < opt.frames; i++) {
        const bool shot = i + 1 == opt.shot;
        ztDrawChanStats(chan);
        if (shot)
            ztPipeSwapFunc(pipe, keepAndSwap);
        ztFrame();
        returns.push_back(ztGetTime());
        if (shot)
            ztPipeSwapFunc(pipe, NULL);
        // The window opens in the first frame; once it has gone, the
        // flight ends.
        const bool open = ztIsPWinOpen(pwin) != 0;
        if (!open && windowState.opened) {
            closed = true;
            fprintf(stderr, "viewer: the window was closed after frame %d%s\n", i + 1,
                    i + 1 < opt.shot ? ", before the frame to save" : "");
            break;
        }
        if ((!open && windowState.configured) || (shot && picture.rgb.empty())) {
            fprintf(stderr, "viewer: the window did not open\n");
            return 1;
        }
        if (shot) {
            if (saveScreenshot(opt.output) != 0) {
                saved = false;
                fprintf(stderr, "viewer: could not write %s%s%s\n", opt.output,
                        imageError.empty() ? "" : ": ", imageError.c_str());
            } else {
                printf("viewer: frame %d saved in %s\n", opt.shot, opt.output);
            }
            if (opt.shot == opt.frames)
                break;
        }
    }
    // The window and its context are gone with a closed window.
    const GLenum error = closed ? GL_NO_ERROR : glGetError();
    if (opt.hold > 0.0 && !closed) {
        glFinish();
        printf("viewer: window 0x%lx held for %.1f s\n", (unsigned long)ztGetPWinWSWindow(pwin),
               opt.hold);
        fflush(stdout);
        if (!holdWindow(pwin, opt.hold)) {
            closed = true;
            fprintf(stderr, "viewer: the window was closed while held\n");
        }
    }

    // The pacing figures: intervals between the returns of ztFrame.
    const double period = 1.0 / 60.0;
    std::vector<double> off;
    for (size_t i = 1; i < returns.size(); i++)
        off.push_back(fabs(returns[i] - returns[i - 1] - period));
    std::sort(off.begin(), off.end());
    if (off.empty()) {
        // A window closed in the first frame leaves no interval.
        printf("viewer: %zu frame, no interval between frames\n", returns.size());
    } else {
        const double mean = (returns.back() - returns.front()) / (double)(returns.size() - 1);
        const double p99 =
            off[std::min(off.size() - 1, (size_t)ceil(0.99 * (double)off.size()) - 1)];
        printf("viewer: %zu frames, intervals %.3f ms on average (%.3f%% off 1/60 s), "
               "99th percentile of |interval - 1/60 s| %.3f ms\n",
               returns.size(), mean * 1000.0, 100.0 * fabs(mean - period) / period,
               p99 * 1000.0);
    }
    // What the overlay showed last: the frames of its last update period
    // and how many of them missed their time.
    printf("viewer: the overlay's last period: %d frames, %.0f missed\n", stats->avg.numFrames,
           stats->avg.misses[0]);
    if (error != GL_NO_ERROR)
        fprintf(stderr, "viewer: OpenGL error 0x%x\n", error);
    if (closed)
        return kClosedStatus;
    return error == GL_NO_ERROR && saved ? 0 : 1;
}
