// What the multi-window tests share: one pipe drawing the same scene
// through the same view in several pipe windows at once, set up as a
// simulator with several displays sets them up (each window its own GL
// context, or all sharing the first's GL objects; a window opened after
// the others; one closed and opened again), and each window read back
// to be held against one window alone.
#ifndef ZT_TESTS_ZT_MULTIWIN_MULTIWIN_H
#define ZT_TESTS_ZT_MULTIWIN_MULTIWIN_H

#include <zt.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace multiwin {

// How a case's windows are set up.
struct Setup {
    const char *name;
    int windows;
    // Windows after the first join its share group (ZTPWIN_TYPE_SHARE).
    bool share;
    // The window (or -1) that opens only at the case's events, after the
    // others have drawn.
    int late;
    // The window (or -1, or kEveryWindow) that the case's events close,
    // leave closed for a frame, and open again.
    int reopen;
    // The samples each window's frame buffer asks for (0: none); empty:
    // every window asks for the default frame buffer.
    std::vector<int> samples = {};
    // The channels of each window, side by side in equal columns from
    // the left, drawn in that order.
    int channels = 1;
};

// A set-up's `reopen` for every window: all close, and a frame later all
// open again (a share group begins afresh).
const int kEveryWindow = -2;

// One window alone: the picture every other window is held against.
extern const Setup kAlone;
// Two and three windows, unshared and sharing, a third opened late and a
// second reopened, each unshared and sharing.
extern const std::vector<Setup> kSetups;
// Every context made again: one window alone reopened, and a share group
// whose windows all closed and opened again.
extern const std::vector<Setup> kRemade;
// One window alone first, then kSetups and kRemade.
std::vector<Setup> aloneAndEverySetup();

// The channels' default view: an eye at (0, -10, 0) looking along +Y with
// +Z up, a frustum of -0.5..0.5 by -0.375..0.375 at near 1, far 100.
void defaultView(ztChannel *chan);

// A geode of one unlit white quad facing the eye on -Y at depth 0, over
// [x0, x1] x [-3, 3], showing the whole of `tex` in the texture
// environment mode `envMode`.
ztGeode *texturedQuad(float x0, float x1, ztTexture *tex, int envMode);

// An RGB image of n x n texels of one colour, as a memory block.
unsigned int *solidImage(int n, unsigned char r, unsigned char g, unsigned char b);
// A new texture (referenced) of solidImage(n, r, g, b), in GL_RGB8,
// point-sampled and clamped.
ztTexture *solidTexture(int n, unsigned char r, unsigned char g, unsigned char b);
// A geode of one unlit quad of colour `rgb` facing the eye on -Y at
// depth 0, over [x0, x1] x [-3, 3].
ztGeode *flatQuad(float x0, float x1, const float rgb[3]);

// A scene of one LOD at the origin showing `nearChild` from distance 0
// to `boundary` and `farChild` from there to `beyond`.
ztScene *twoChildLOD(float boundary, float beyond, ztNode *nearChild, ztNode *farChild);

// ztInit and ztConfig, quietly (once a process).
void startLibrary();

class Rig {
public:
    // Makes the windows of `setup`, `width` x `height` each, side by side
    // on the screen, and opens all but the late one; each window's
    // channel draws `scene` through `view`.
    Rig(const Setup &setup, ztScene *scene, int width = 64, int height = 48,
        const std::function<void(ztChannel *)> &view = defaultView);
    // Deletes the windows and channels, so the next case starts afresh.
    ~Rig();
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // `n` frames.
    void frames(int n);
    // The setup's events: the late window opens; the reopened windows
    // close, a frame passes, and they open again.
    void events();
    // `before` frames, the events, `after` frames.
    void run(int before, int after);
    // Deletes channel i (ztDelete, its scene left as it is); the rig
    // forgets it.
    void deleteChannel(int i);

    int count() const { return (int)wins.size(); }
    ztPipeWindow *window(int i) const { return wins[(size_t)i]; }
    // Channel j of window i is channel(i * setup().channels + j).
    ztChannel *channel(int i) const { return chans[(size_t)i]; }
    const Setup &setup() const { return set; }

    // Window i's picture from the last frame as a viewer sees it (a
    // multisampled one resolved), at the size the window gives
    // (ztGetPWinSize), rows bottom up (0xAABBGGRR words); its context is
    // current afterwards.
    std::vector<uint32_t> pixels(int i);
    // The part of window i's picture that channel j's column covers.
    std::vector<uint32_t> columnPixels(int i, int j);

private:
    Setup set;
    int w, h;
    std::vector<ztPipeWindow *> wins;
    std::vector<ztChannel *> chans;
};

// One window alone's picture of `scene` after run(2, 2).
std::vector<uint32_t> alonePicture(ztScene *scene);
// Every window of the rig shows `picture` (a failure names the set-up and
// the window), and OpenGL holds no error.
void expectEveryWindowShows(Rig &rig, const std::vector<uint32_t> &picture);
// Every window of every set-up of kSetups shows `scene` as `picture`
// after run(2, 2).
void expectEverySetupShows(ztScene *scene, const std::vector<uint32_t> &picture);

// The pixels where two pictures of one size differ (RGB only).
int differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b);
// The pixels whose RGB is not black.
int lit(const std::vector<uint32_t> &picture);
// The pixels whose RGB is `rgb` (0xBBGGRR).
int exactly(const std::vector<uint32_t> &picture, uint32_t rgb);

// Fails the test, naming `what`, when OpenGL holds an error.
void expectNoGLError(const std::string &what);

} // namespace multiwin

#endif
