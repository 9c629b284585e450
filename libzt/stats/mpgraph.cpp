// The stage timing graph at the top of the statistics overlay: one row
// per pipeline stage, a bar for every stretch of work the history rings
// hold, on a time axis ruled in video fields and coloured by the frame's
// age; and the overlay's bar histograms of percentages.
#include <ztChannel.h>
#include <ztFrameStats.h>
#include <ztProcess.h>

#include "runtime/capi.h"
#include "stats/overlay.h"

#include <math.h>
#include <stdio.h>

namespace ztoverlay {

// One buffer serves the whole overlay, and text() overwrites it. A line pieced together with set
// and add has to be drawn before the next call of text().
Line str;

void Line::vadd(const char *format, va_list args)
{
    // The last byte is kept for the terminator; a full line drops further text.
    if (len >= sizeof text - 1)
        return;
    const int n = vsnprintf(text + len, sizeof text - len, format, args);
    // vsnprintf answers the length the text would have had. With 10 bytes left and a text of 25,
    // len grows by 9, to the terminator. A negative answer, an error, leaves len as it was.
    if (n > 0)
        len += (size_t)n < sizeof text - len ? (size_t)n : sizeof text - 1 - len;
}

void Line::add(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vadd(format, args);
    va_end(args);
}

void Line::set(const char *format, ...)
{
    clear();
    va_list args;
    va_start(args, format);
    vadd(format, args);
    va_end(args);
}

void Line::draw(float x, float y) const { canvas.text(x, y, text); }

void text(float x, float y, const char *format, ...)
{
    str.clear();
    va_list args;
    va_start(args, format);
    str.vadd(format, args);
    va_end(args);
    str.draw(x, y);
}

} // namespace ztoverlay

using namespace ztoverlay;

namespace {

typedef unsigned char Colour[4];

// Indexed by age in frames, through ageOf or directly by the loop counter in zt_drawMPGraph. That
// counter stays below ZTFSTATS_HIST_ROOM, so a larger room may need longer tables.
const Colour clrs[20] = {
    {0, 255, 255, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},   {255, 0, 255, 0},
    {255, 0, 0, 0},   {255, 255, 255, 0}, {0, 240, 136, 0}, {0, 128, 240, 0},
    {0, 136, 0, 0},   {136, 0, 128, 0},   {248, 136, 0, 0}, {136, 128, 128, 0},
    {74, 0, 128, 0},  {0, 0, 0, 0},       {0, 0, 0, 0},     {0, 0, 0, 0},
    {0, 0, 0, 0},     {0, 0, 0, 0},       {0, 0, 0, 0},     {0, 0, 0, 0}};
const Colour clrsUser[20] = {
    {0, 143, 175, 0}, {111, 0, 0, 0},     {0, 111, 0, 0},   {111, 0, 111, 0},
    {111, 111, 0, 0}, {111, 111, 111, 0}, {0, 132, 100, 0}, {0, 96, 128, 0},
    {0, 100, 0, 0},   {100, 0, 100, 0},   {100, 68, 0, 0},  {100, 100, 100, 0},
    {74, 0, 128, 0},  {0, 0, 0, 0},       {0, 0, 0, 0},     {0, 0, 0, 0},
    {0, 0, 0, 0},     {0, 0, 0, 0},       {0, 0, 0, 0},     {0, 0, 0, 0}};
// Used for the stippled wait between the application's end and the sync, and indexed by the loop
// counter.
const Colour clrsSleep[20] = {
    {136, 255, 255, 0}, {255, 136, 136, 0}, {136, 255, 136, 0}, {255, 136, 255, 0},
    {255, 255, 136, 0}, {255, 255, 255, 0}, {255, 136, 248, 0}, {255, 128, 96, 0},
    {255, 143, 102, 0}, {255, 96, 102, 0},  {255, 143, 128, 0}, {255, 96, 96, 0},
    {136, 248, 136, 0}, {143, 96, 128, 0},  {143, 102, 143, 0}, {143, 102, 96, 0},
    {128, 128, 143, 0}, {96, 96, 96, 0},    {74, 0, 128, 0},    {0, 0, 0, 0}};

void colour(const Colour &c) { canvas.colour(c[0], c[1], c[2]); }

// Frame 28 seen from frame 30 has age 2. Frames ahead of the current one, or more than 19 behind,
// take the last colour, which keeps the subscript within the tables.
int ageOf(int current, int frame)
{
    const int age = current - frame;
    return age < 0 || age > 19 ? 19 : age;
}

// Process-model bits: the stage has a process of its own.
const unsigned int kIsect = 0x1, kCull = 0x2, kDraw = 0x4, kDbase = 0x8, kLPoint = 0x10,
                   kCompute = 0x20;

struct Axis {
    double t0;
    float rate;
    int slots;
    // Turns a time into a fraction of the graph's width, one slot per frame, with the first slot
    // left free before t0. With 6 slots and 30 frames per second, t0 lies at 1/6 and a time 0.1 s
    // later at (1 + 3) / 6 = 0.67.
    float x(double t) const { return (float)((1.0 + (t - t0) * rate) / slots); }
};

struct Rows {
    float isect, compute, dbase, app, cull, draw, lpoint;
};

// The time origin: the oldest APP entry's aftSync, snapped in free-run
// and limit to the nearest video boundary.
double timeOrigin(const ztFrameStats &fs, const _ztStatsGraph &g, int n)
{
    const int appIndex = fs.hist.index[ZTFSTATS_HIST_APP];
    // In a full ring the entry after the latest is the oldest, the one about to be overwritten.
    const double aftSync = fs.hist.app[((appIndex < 0 ? 0 : appIndex) + 1) % n].aftSync;
    double v = _ztVideoBoundary;
    if ((g.phase == 2 || g.phase == 3) && v >= 0.0 && fs.videoRate > 0.0f) {
        const double p = 1.0 / fs.videoRate;
        // Whole periods first, so that a boundary far from the frame
        // costs no long walk.
        v += (double)(long long)((aftSync - v) / p) * p;
        // After both loops v is the last boundary at or before aftSync, less than a period away.
        while (v < aftSync)
            v += p;
        while (v > aftSync)
            v -= p;
        const double d = v - aftSync;
        // Chooses the nearer neighbour. With a period of 16 ms and a boundary 12 ms before the
        // sync, the next one is only 4 ms after it and wins.
        if (fabs(d + p) < fabs(d))
            v += p;
        return v;
    }
    return aftSync;
}

} // namespace

// Draws the field ruling, then the bars if history is kept, then two lines of averages. Without a
// channel the draw's bars are left out and the rest still appears. Changes to pen width and
// stipple are undone after each use, because the following bars rely on them.
void ztFrameStats::zt_drawMPGraph(ztChannel *chan, const _ztStatsGraph *graph)
{
    if (graph == NULL)
        return;
    const _ztStatsGraph g = *graph;
    // Clamped to between 1 and the room of the rings, so that the wrapped subscripts below stay
    // inside the arrays.
    const int n = hist.numHistFrames < 1 ? 1
                  : hist.numHistFrames > ZTFSTATS_HIST_ROOM ? ZTFSTATS_HIST_ROOM
                                                            : hist.numHistFrames;
    const int F = g.fieldsPerFrame < 1 ? 1 : g.fieldsPerFrame;
    const int c = hist.frameNumber;
    const unsigned int pm = processModel;
    // Which of cull and draw have a process of their own. Zero means that application, cull and
    // draw share one; the connecting lines and the grouping of misses follow from it.
    const unsigned int stages = pm & (kCull | kDraw);
    const bool history = (zt_getEMode(ZTFSTATS_TIMES) & ZTFSTATS_TIMES_HIST) != 0;
    const float top = 1.0f;
    const float yb = history ? 1.0f - 149.6f * g.yUnit : 1.0f - 28.6f * g.yUnit;
    const float yt = yb + 6.0f * g.yUnit;

    // Field ruling: n + 2 frame periods of F fields.
    canvas.width(1.0f);
    const int lines = F * (n + 2);
    for (int i = 1; i < lines; i++) {
        if (i % F == 0)
            green();
        else
            red();
        const float x = (float)i / (float)lines;
        line(x, yb, x, top);
    }

    Rows row;
    if (history) {
        const float h = 115.0f * g.yUnit;
        if (pm & kLPoint)
            row = {top - 0.125f * h, top - 0.25f * h, top - 0.375f * h, top - 0.5f * h,
                   top - 2.0f * h / 3.0f, top - 5.0f * h / 6.0f, top - h};
        else
            row = {top - 0.15f * h, top - 0.3f * h, top - 0.45f * h, top - 0.6f * h,
                   top - 0.8f * h, top - h, top - h};

        const Axis axis{timeOrigin(*this, g, n), g.frameRate, n + 2};
        const float xu = g.xUnit, yu = g.yUnit;
        auto bar = [&](double t1, double t2, float y) { line(axis.x(t1), y, axis.x(t2), y); };
        auto label = [&](const char *format, long value, double t, float y) {
            text(axis.x(t) + 4.0f * xu, y + 6.0f * yu, format, value);
        };
        auto start = [n](int index) { return ((index < 0 ? 0 : index) + 1) % n; };
        int e[ZTFSTATS_NUM_HIST];
        // Each ring starts at its oldest entry. After n - 1 steps the walk arrives at the latest,
        // provided that the rings move together.
        for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
            e[r] = start(hist.index[r]);

        // A stage with one entry per frame in a ring of its own.
        auto stage = [&](const ztFStatsStageHist &s, float y, const char *format,
                         unsigned int own) {
            // Frame numbers below 1 mark an entry that holds no recorded frame.
            if (s.frame < 1)
                return;
            colour(clrs[ageOf(c, s.frame)]);
            bar(s.begin, s.end, y);
            label(format, (long)(s.frame - c), s.begin, y);
            // A stage without its own process ran inside the application, so thin lines tie both
            // its ends to the application's row.
            if (!(pm & own)) {
                canvas.width(1.0f);
                line(axis.x(s.begin), y, axis.x(s.begin), row.app + 3.0f * yu);
                line(axis.x(s.end), y, axis.x(s.end), row.app);
                line(axis.x(s.end), y + 6.0f * yu, axis.x(s.end) + 8.0f * xu, y + 6.0f * yu);
                canvas.width(3.0f);
            }
        };

        canvas.width(3.0f);
        const ztFStatsAppHist *previousApp = NULL;
        // Here k is the age of the application's entry, from the oldest down to 0 for the latest,
        // so newer bars are drawn over older ones.
        for (int k = n - 1; k >= 0; k--) {
            stage(hist.isect[e[ZTFSTATS_HIST_ISECT]], row.isect, "i%ld", kIsect);
            stage(hist.compute[e[ZTFSTATS_HIST_COMPUTE]], row.compute, "cx%ld", kCompute);
            stage(hist.dbase[e[ZTFSTATS_HIST_DBASE]], row.dbase, "db%ld", kDbase);

            // APP
            const ztFStatsAppHist &a = hist.app[e[ZTFSTATS_HIST_APP]];
            colour(clrs[k]);
            // The cull shares the application's process in these two models. The thin line marks
            // where the frame starts, down to the cull row, or to the draw row if the draw shares
            // the process too.
            if (stages == kDraw || stages == 0) {
                canvas.width(1.0f);
                line(axis.x(a.appStart), stages == kDraw ? row.cull : row.draw,
                     axis.x(a.appStart), row.app);
                canvas.width(3.0f);
            }
            bar(a.appStart, a.syncStart, row.app + 3.0f * yu);
            bar(a.syncStart, a.appEnd, row.app);
            // zt_frameUpdate clears a new entry and the later times are filled in afterwards, so
            // the latest one may still lack them. Bars from zero times would run far off the axis.
            if (k != 0) {
                bar(a.aftSync, a.frameStart, row.app + 3.0f * yu);
                bar(a.frameStart, a.frameEnd, row.app);
                if (stages == kDraw || stages == 0) {
                    canvas.width(1.0f);
                    line(axis.x(a.frameEnd), row.app, axis.x(a.frameEnd), row.cull);
                    canvas.width(3.0f);
                }
            }
            canvas.width(1.0f);
            // With the cull in another process, a line links the end of the previous frame to this
            // start, in the previous frame's colour. The oldest entry has no predecessor, which
            // also keeps k + 1 within the table.
            if ((pm & kCull) && k != n - 1 && previousApp) {
                colour(clrs[k + 1]);
                line(axis.x(a.appStart), row.app - 1.5f * yu, axis.x(previousApp->frameEnd),
                     row.app - 1.5f * yu);
            }
            colour(clrsSleep[k]);
            canvas.stipple(true);
            bar(a.appEnd, a.aftSync, row.app - 1.5f * yu);
            canvas.stipple(false);
            colour(clrs[k]);
            label("a%ld", -(long)k, a.appStart, row.app);
            canvas.width(3.0f);
            previousApp = &a;

            // CULL
            const ztFStatsCullHist &cu = hist.cull[e[ZTFSTATS_HIST_CULL]];
            // The cull may lag behind the application, so the bars take their colour from the
            // entry's own frame number rather than from k.
            colour(clrs[ageOf(c, cu.frame)]);
            if (cu.updateBegin != 0.0)
                bar(cu.updateBegin, cu.updateEnd, row.cull - 1.5f * yu);
            if (cu.incBegin > 0.0)
                bar(cu.incBegin, cu.incEnd, row.cull + 3.0f * yu);
            bar(cu.cullBegin, cu.cullEnd, row.cull + 1.5f * yu);
            // When the draw follows the cull in the same process, a thin line leads from the end
            // of the cull down to the draw row.
            if (stages == 0 || stages == kCull) {
                canvas.width(1.0f);
                line(axis.x(cu.cullEnd), row.cull, axis.x(cu.cullEnd), row.draw);
                canvas.width(3.0f);
            }
            colour(clrs[k]);
            label("c%ld", -(long)k, cu.updateBegin > 0.0 ? cu.updateBegin : cu.cullBegin,
                  row.cull);

            // LPOINT
            if (pm & kLPoint) {
                const ztFStatsStageHist &l = hist.lpoint[e[ZTFSTATS_HIST_LPOINT]];
                colour(clrs[ageOf(c, l.frame)]);
                bar(l.begin, l.end, row.lpoint + 1.5f * yu);
                label("l%ld", (long)(l.frame - c), l.begin, row.lpoint);
            }

            // DRAW
            if (chan && chan->nb_getTravMode(ZTTRAV_DRAW) != 0) {
                const ztFStatsDrawHist &d = hist.draw[e[ZTFSTATS_HIST_DRAW]];
                const Colour &own = clrs[ageOf(c, d.frame)];
                const Colour &user = clrsUser[ageOf(c, d.frame)];
                if (d.lpointBegin > 0.0) {
                    colour(own);
                    bar(d.lpointBegin, d.lpointEnd, row.draw);
                }
                // These times count only if they fall after this draw began; zero stands for none.
                // The draw then ends at preSwap if there is one, and otherwise at drawEnd.
                const double e1 = d.postLPoint > d.drawBegin ? d.postLPoint : 0.0;
                const double e2 = d.preSwap > d.drawBegin ? d.preSwap : 0.0;
                const double end = e2 > 0.0 ? e2 : d.drawEnd;
                // With both channel times known the draw is shown in three parts: the stretches
                // before and after them are raised and in the user colours, the middle one lies on
                // the row.
                if (d.chanTimeA > 0.0) {
                    colour(user);
                    bar(d.drawBegin, d.chanTimeA, row.draw + 3.0f * yu);
                    colour(own);
                    bar(d.chanTimeA, d.chanTimeB, row.draw);
                    colour(user);
                    bar(d.chanTimeB, end, row.draw + 3.0f * yu);
                } else {
                    colour(own);
                    bar(d.drawBegin, end, row.draw);
                }
                colour(own);
                if (e1 > 0.0)
                    bar(e1, end, row.draw + 4.5f * yu);
                // The swap of the latest draw is recorded only by the draw that follows, so the
                // stippled wait is left out for it, and wherever the swap is not later than the
                // end of the draw.
                if (k != 0 && d.drawEnd < d.swap) {
                    canvas.stipple(true);
                    canvas.width(1.0f);
                    bar(end, d.swap, row.draw - 1.5f * yu);
                    canvas.stipple(false);
                    canvas.width(3.0f);
                }
                label("d%ld", (long)(d.frame - c), d.drawBegin, row.draw);
            }

            // All rings step together, keeping entries of about the same age side by side.
            for (int r = 0; r < ZTFSTATS_NUM_HIST; r++)
                e[r] = (e[r] + 1) % n;
        }

        white();
        const struct {
            const char *name;
            float y;
        } names[] = {{"isect", row.isect}, {"compute", row.compute}, {"dbase", row.dbase},
                     {"app", row.app},     {"cull", row.cull},       {"draw", row.draw}};
        for (const auto &r : names)
            text(g.textX, r.y, "%s", r.name);
        if (pm & kLPoint)
            text(g.textX, row.lpoint, "lpoint");
        canvas.width(1.0f);
    }

    // Average stage times and misses.
    const float *t = avg.times;
    const float *m = avg.misses;
    white();
    str.set("msecs: latency=%.1f app=%.1f cull=%.1f draw=%.1f ", 1000.0f * t[0],
            1000.0f * t[1], 1000.0f * t[2], 1000.0f * t[3]);
    if (pm & kLPoint)
        str.add(" lpoint=%.1f", 1000.0f * t[6]);
    // Optional stages appear if they have a process of their own, or if time was spent in them
    // anyway.
    if ((pm & kIsect) || t[4] > 0.0f)
        str.add(" isect=%.1f", 1000.0f * t[4]);
    if ((pm & kCompute) || t[7] > 0.0f)
        str.add(" compute=%.1f", 1000.0f * t[7]);
    if (t[5] > 0.0f)
        str.add(" dbase=%.1f", 1000.0f * t[5]);
    str.draw(g.textX, yt + 12.0f * g.yUnit);

    str.set("Frames=%d Misses: total=%.0f", avg.numFrames, m[0]);
    // Exactly 1 means that the latest frame missed though no stage did and every frame due was
    // drawn, so the cause is unknown.
    if (avg.missFlags == 1)
        str.add("?");
    // Stages that share a process are added together. With only the cull separate, for instance, 3
    // cull misses and 2 draw misses print as cull+draw=5.
    switch (stages) {
    case 0: str.add(" app+cull+draw=%.0f", m[1] + m[2] + m[3]); break;
    case kCull: str.add(" app=%.0f cull+draw=%.0f", m[1], m[2] + m[3]); break;
    case kDraw: str.add(" app+cull=%.0f draw=%.0f", m[1] + m[2], m[3]); break;
    default: str.add(" app=%.0f cull=%.0f draw=%.0f", m[1], m[2], m[3]); break;
    }
    if (pm & kLPoint)
        str.add(" lpoint=%.0f", m[6]);
    if ((pm & kIsect) || m[4] > 0.0f)
        str.add(" isect=%.0f", m[4]);
    if ((pm & kCompute) || m[7] > 0.0f)
        str.add(" compute=%.0f", m[7]);
    if ((pm & kDbase) || m[5] > 0.0f)
        str.add(" dbase=%.0f", m[5]);
    str.draw(g.textX, yt);
}

// Draws n bars side by side in a box of width w, each showing its value's share of total. The
// graph gives only the units for spacing the text.
extern "C" void drawStatsHistogram(const _ztStatsGraph *graph, float x, float y, float a,
                                   float w, const char *title, const char *caption, int first,
                                   int n, float total, const float *data, int stride, int index)
{
    ZT_CHECK(graph, _ztStatsGraph, );
    // Written as a negation so that a total that is not a number is turned away along with zero
    // and negative ones, before the division below.
    if (n < 1 || data == NULL || !(total > 0.0f))
        return;
    const _ztStatsGraph g = *graph;
    const float b = w / (float)n;
    canvas.colour(255, 255, 0);
    text(x - 30.0f * g.xUnit, y + a + 15.0f * g.yUnit, "%%");
    text(x - 30.0f * g.xUnit, y + a + 3.0f * g.yUnit, "%s", title ? title : "");
    text(x + b, y + 6.0f * g.yUnit, "%s", caption ? caption : "");
    canvas.width(2.0f);
    const float base = y + 30.0f * g.yUnit;
    line(x, base, x + w, base);
    for (int i = 0; i < n; i++) {
        const int m = first + i;
        const float left = x + (float)i * b;
        // With a stride the data is a table of rows and index picks the row: stride 8, index 2 and
        // m = 3 read data[19]. A stride of zero means one plain array.
        const float v = stride != 0 ? data[m + index * stride] : data[m];
        if (v > 0.0f) {
            // A value of 15 in a total of 60 prints 25% and fills a quarter of the height a.
            // Values of zero or less get neither bar nor figure, but their label remains.
            const float f = v / total;
            text(left + 0.15f * b, y + a + 15.0f * g.yUnit, "%.0f%%", 100.0f * f);
            rect(left, base, left + b, base + f * a);
        }
        // The last bar is labelled as open-ended: four bars from 0 read 0, 1, 2 and 3+.
        text(left + 0.2f * b, y + 18.0f * g.yUnit, i == n - 1 ? "%d+" : "%d", m);
    }
}
