// What the statistics overlay and its timing graph share: the 256-byte
// text buffer they build lines in, and short GL drawing helpers in panel
// units.
#ifndef ZT_STATS_OVERLAY_H
#define ZT_STATS_OVERLAY_H

#include <ztRasterFont.h>

#include <GL/gl.h>
#include <stdarg.h>
#include <stddef.h>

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
    void draw(float x, float y) const { _ztDrawStringPos(text, x, y, 0.0f); }
};

// The process's overlay line: one overlay is drawn at a time.
extern Line str;

// Formats and draws one line at (x, y).
void text(float x, float y, const char *format, ...) __attribute__((format(printf, 3, 4)));

inline void line(float x0, float y0, float x1, float y1)
{
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

inline void rect(float x0, float y0, float x1, float y1) { glRectf(x0, y0, x1, y1); }

} // namespace ztoverlay

#endif
