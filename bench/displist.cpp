// Display lists: recording cost per token, replay of a list of a million
// tokens against the same OpenGL calls issued directly (the ratio
// replay / direct is measured in one run, the two timed alternately), and
// the allocations of a frame (reset, record, replay) after warm-up.
//
// The tokens are the matrix operations, recorded through the toolkit's
// matrix functions and replayed by their handlers, each one GL call (and
// the context's matrix version, as the functions do at once).
#include <qv.h>

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "alloccount.h"

namespace {

const int kTokens = 1000000;
const int kPattern = 8; // tokens per pattern

bool makeContext()
{
    static bool made = false;
    if (made)
        return true;
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return false;
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo *vi = glXChooseVisual(dpy, DefaultScreen(dpy), attribs);
    if (vi == nullptr)
        return false;
    Window root = RootWindow(dpy, vi->screen);
    XSetWindowAttributes swa = {};
    swa.colormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    Window win = XCreateWindow(dpy, root, 0, 0, 64, 64, 0, vi->depth, InputOutput, vi->visual,
                               CWColormap, &swa);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    XMapWindow(dpy, win);
    XSync(dpy, False);
    made = glXMakeCurrent(dpy, win, ctx);
    qvInit();
    new ztState; // current: the handlers raise its matrix version
    return made;
}

const float kMat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};

const ztMatrix &kMatrix = *(const ztMatrix *)kMat;

// One pattern of kPattern tokens into the open list, through the
// toolkit's matrix functions.
inline void recordPattern(float t)
{
    ztPushMatrix();
    ztTranslate(t, 0.5f, -t);
    ztRotate(1, t * 3);
    ztScale(1.5f, 1, 0.5f);
    ztMultMatrix(&kMatrix);
    ztPopMatrix();
    ztPushIdentMatrix();
    ztPopMatrix();
}

// The same GL calls, issued directly.
inline void directPattern(float t)
{
    glPushMatrix();
    glTranslatef(t, 0.5f, -t);
    glRotatef(t * 3, 0, 1, 0);
    glScalef(1.5f, 1, 0.5f);
    glMultMatrixf(kMat);
    glPopMatrix();
    glPushMatrix();
    glLoadIdentity();
    glPopMatrix();
}

void recordList(ztDispList *dl, int tokens)
{
    dl->reset();
    dl->open();
    for (int k = 0; k < tokens / kPattern; k++)
        recordPattern((float)(k & 255));
    ztDispList::addCmd(ZTDL_END_OF_FRAME);
    ztDispList::close();
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_Record(benchmark::State &state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 4096);
    recordList(dl, kTokens); // the chunks exist from here on
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        recordList(dl, kTokens);
        total += seconds(std::chrono::steady_clock::now() - t0);
    }
    state.counters["ns_per_token"] = total * 1e9 / ((double)state.iterations() * kTokens);
    delete dl;
}
BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond);

void BM_ReplayVsDirect(benchmark::State &state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 4096);
    recordList(dl, kTokens);
    glMatrixMode(GL_MODELVIEW);
    double direct = 0, replay = 0;
    int round = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            bool doReplay = (pass == 0) == ((round & 1) == 0);
            auto t0 = std::chrono::steady_clock::now();
            if (doReplay) {
                dl->draw();
            } else {
                for (int k = 0; k < kTokens / kPattern; k++)
                    directPattern((float)(k & 255));
            }
            glFinish();
            double s = seconds(std::chrono::steady_clock::now() - t0);
            (doReplay ? replay : direct) += s;
        }
        round++;
    }
    double n = (double)state.iterations() * kTokens;
    state.counters["direct_ns_per_token"] = direct * 1e9 / n;
    state.counters["replay_ns_per_token"] = replay * 1e9 / n;
    state.counters["replay_over_direct"] = replay / direct;
    delete dl;
}
BENCHMARK(BM_ReplayVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FrameAllocations(benchmark::State &state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 4096);
    for (int warm = 0; warm < 3; warm++) {
        recordList(dl, 100000);
        dl->draw();
    }
    long before = allocations;
    long frames = 0;
    for (auto _ : state) {
        recordList(dl, 100000);
        dl->draw();
        frames++;
    }
    state.counters["allocs_per_frame"] = (double)(allocations - before) / (double)frames;
    delete dl;
}
BENCHMARK(BM_FrameAllocations)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
