// What the statistics overlay and its timing graph share: the 256-byte
// text buffer they build lines in, and the canvas they draw on in panel
// units.
#ifndef ZT_STATS_OVERLAY_H
#define ZT_STATS_OVERLAY_H

#include <ztRasterFont.h>

#include <GL/gl.h>
#include <stdarg.h>
#include <stddef.h>

#include <vector>

namespace ztoverlay {

// A line of at most 255 characters. add() formats behind the text so far
// and cuts what does not fit; a line never reads itself while it is
// written.
struct Line {
    char text[256];
    size_t len;

    void clear()
    {
        text[0] = '\0';
        len = 0;
    }
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void set(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void vadd(const char *format, va_list args);
    void draw(float x, float y) const;
};

// The process's overlay line: one overlay is drawn at a time.
extern Line str;

// Where the overlay draws: x and y from 0 to 1 across the viewport set
// last, the modelview matrix moved and scaled in y only.
//
// On a software renderer every change of state between two drawings
// costs more than the drawing itself, so while the overlay draws in
// batches (between begin and end) nothing is drawn at once: lines, paths
// and rectangles are kept in batches of one line width, stipple, matrix
// and viewport, strings are collected by the raster font, and all is drawn
// at the end, batch by batch, the strings last. A shape joins the last
// batch of its state unless a later batch holds a shape it overlaps in
// another colour (then it starts a new batch at the end), and a shape
// that would cover a collected string in another colour has everything
// drawn first; so every pixel ends as drawing each thing at once would
// leave it. Otherwise (batching off, or the timing graph and the
// histograms drawn on their own) everything is drawn at once.
class Canvas {
public:
    void begin(bool batching);
    void end();

    // glViewport, and the window pixels of the unit square from now on.
    void viewport(int x, int y, int w, int h);
    // The colour of what follows, as glColor3ub.
    void colour(unsigned char r, unsigned char g, unsigned char b);
    void width(float w);
    // Lines stippled with factor 1 and pattern 0x3333, or not.
    void stipple(bool on);

    void line(float x0, float y0, float x1, float y1);
    void rect(float x0, float y0, float x1, float y1);
    // A line strip or loop: begin, vertices, end.
    void beginPath(GLenum mode);
    void vertex(float x, float y);
    void endPath();
    void text(float x, float y, const char *s);

    // The modelview matrix: pushed, moved and scaled in y, popped.
    void pushMatrix();
    void translateY(float t);
    void scaleY(float s);
    void popMatrix();

private:
    // A change of the modelview matrix from the overlay's own.
    struct MatrixOp {
        bool scale;
        float value;
        bool operator==(const MatrixOp &o) const { return scale == o.scale && value == o.value; }
    };
    struct State {
        float width;
        bool stipple;
        int factor, pattern; // of the stipple
        int viewport[4];
        std::vector<MatrixOp> matrix;
        bool operator==(const State &o) const;
    };
    // A drawing: its primitive and its vertices (x, y) in a batch's
    // vertex list.
    struct Shape {
        GLenum mode;
        size_t first, count;
        unsigned char rgb[3];
        int box[4]; // window pixels it may touch: x0, y0, x1, y1 (exclusive)
    };
    struct Batch {
        State state;
        std::vector<Shape> shapes;
        std::vector<float> vertices;
    };

    // Adds a shape of `count` vertices from v in the state in force.
    void add(GLenum mode, const float *v, size_t count);
    // The window pixels the shape of vertices v may touch.
    void bound(GLenum mode, const float *v, size_t count, int box[4]) const;
    void draw();
    void apply(const State &s, bool first);
    void window(float x, float y, float *wx, float *wy) const;

    bool batched = false;
    State now; // in force for what is drawn next
    float ys = 1, yt = 0; // the modelview in y: y' = ys y + yt
    std::vector<float> saved; // ys and yt of the pushed matrices
    std::vector<int> depths;  // matrix ops in force at each push
    float base[16];           // the modelview at begin
    unsigned char rgb[3] = {255, 255, 255};
    std::vector<Batch> batches;
    size_t used = 0; // batches in use
    GLenum path = 0;
    std::vector<float> points;
};

extern Canvas canvas;

// Formats and draws one line at (x, y).
void text(float x, float y, const char *format, ...) __attribute__((format(printf, 3, 4)));

inline void line(float x0, float y0, float x1, float y1) { canvas.line(x0, y0, x1, y1); }
inline void rect(float x0, float y0, float x1, float y1) { canvas.rect(x0, y0, x1, y1); }
inline void white() { canvas.colour(255, 255, 255); }
inline void yellow() { canvas.colour(255, 255, 0); }
inline void red() { canvas.colour(255, 0, 0); }
inline void green() { canvas.colour(0, 255, 0); }

} // namespace ztoverlay

#endif
