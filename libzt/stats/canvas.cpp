// The statistics overlay's canvas: its lines, paths, rectangles and
// strings in panel units, drawn at once or kept in batches until the
// overlay ends.
#include "stats/overlay.h"

#include <math.h>
#include <string.h>

namespace ztoverlay {

Canvas canvas;

bool Canvas::State::operator==(const State &o) const
{
    return width == o.width && stipple == o.stipple &&
           (!stipple || (factor == o.factor && pattern == o.pattern)) &&
           memcmp(viewport, o.viewport, sizeof viewport) == 0 && matrix == o.matrix;
}

void Canvas::begin(bool batching)
{
    batched = batching;
    used = 0;
    path = 0;
    ys = 1.0f;
    yt = 0.0f;
    saved.clear();
    depths.clear();
    now.matrix.clear();
    if (!batched)
        return;
    // The state the overlay starts from.
    GLint factor = 1, pattern = 0xffff;
    glGetFloatv(GL_LINE_WIDTH, &now.width);
    now.stipple = glIsEnabled(GL_LINE_STIPPLE) == GL_TRUE;
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &factor);
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    now.factor = factor;
    now.pattern = pattern;
    glGetIntegerv(GL_VIEWPORT, now.viewport);
    glGetFloatv(GL_MODELVIEW_MATRIX, base);
    // Strings the raster font cannot collect would be drawn before what
    // is kept here: then everything is drawn at once.
    if (!_ztBeginStrings()) {
        _ztEndStrings();
        batched = false;
    }
}

void Canvas::end()
{
    if (!batched)
        return;
    draw();
    _ztEndStrings();
    batched = false;
}

void Canvas::viewport(int x, int y, int w, int h)
{
    glViewport(x, y, w, h);
    const int v[4] = {x, y, w, h};
    memcpy(now.viewport, v, sizeof v);
}

void Canvas::colour(unsigned char r, unsigned char g, unsigned char b)
{
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    glColor3ub(r, g, b);
}

void Canvas::width(float w)
{
    if (batched)
        now.width = w;
    else
        glLineWidth(w);
}

void Canvas::stipple(bool on)
{
    if (batched) {
        now.stipple = on;
        now.factor = 1;
        now.pattern = 0x3333;
    } else if (on) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x3333);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
}

void Canvas::line(float x0, float y0, float x1, float y1)
{
    const float v[4] = {x0, y0, x1, y1};
    if (batched) {
        add(GL_LINES, v, 2);
        return;
    }
    glBegin(GL_LINES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glEnd();
}

void Canvas::rect(float x0, float y0, float x1, float y1)
{
    // The corners in glRectf's order.
    const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    if (batched)
        add(GL_QUADS, v, 4);
    else
        glRectf(x0, y0, x1, y1);
}

void Canvas::beginPath(GLenum mode)
{
    path = mode;
    points.clear();
}

void Canvas::vertex(float x, float y)
{
    points.push_back(x);
    points.push_back(y);
}

void Canvas::endPath()
{
    if (batched) {
        if (!points.empty())
            add(path, points.data(), points.size() / 2);
    } else {
        glBegin(path);
        for (size_t i = 0; i < points.size(); i += 2)
            glVertex2f(points[i], points[i + 1]);
        glEnd();
    }
    path = 0;
}

void Canvas::text(float x, float y, const char *s)
{
    if (batched && _ztCollectStringPos(s, x, y, 0.0f))
        return;
    // Drawn now, over what was drawn before it.
    if (batched)
        draw();
    _ztDrawStringPos(s, x, y, 0.0f);
}

void Canvas::pushMatrix()
{
    glPushMatrix();
    saved.push_back(ys);
    saved.push_back(yt);
    depths.push_back((int)now.matrix.size());
}

void Canvas::translateY(float t)
{
    glTranslatef(0.0f, t, 0.0f);
    yt += ys * t;
    now.matrix.push_back({false, t});
}

void Canvas::scaleY(float s)
{
    glScalef(1.0f, s, 1.0f);
    ys *= s;
    now.matrix.push_back({true, s});
}

void Canvas::popMatrix()
{
    glPopMatrix();
    if (depths.empty())
        return;
    now.matrix.resize((size_t)depths.back());
    depths.pop_back();
    yt = saved.back();
    saved.pop_back();
    ys = saved.back();
    saved.pop_back();
}

/* ---------------- batches ---------------- */

void Canvas::window(float x, float y, float *wx, float *wy) const
{
    *wx = (float)now.viewport[0] + x * (float)now.viewport[2];
    *wy = (float)now.viewport[1] + (ys * y + yt) * (float)now.viewport[3];
}

void Canvas::bound(GLenum mode, const float *v, size_t count, int box[4]) const
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (size_t i = 0; i < count; i++) {
        float wx, wy;
        window(v[2 * i], v[2 * i + 1], &wx, &wy);
        x0 = i == 0 || wx < x0 ? wx : x0;
        x1 = i == 0 || wx > x1 ? wx : x1;
        y0 = i == 0 || wy < y0 ? wy : y0;
        y1 = i == 0 || wy > y1 ? wy : y1;
    }
    // Cut to the viewport (the view volume clips what lies beyond it),
    // then widened by how far from the shape a pixel's centre may lie and
    // be drawn: half a line's width, and half a pixel more.
    const float vx = (float)now.viewport[0], vy = (float)now.viewport[1];
    const float pad = (mode == GL_QUADS ? 0.0f : 0.5f * now.width) + 0.5f;
    x0 = fmaxf(x0, vx) - pad;
    y0 = fmaxf(y0, vy) - pad;
    x1 = fminf(x1, vx + (float)now.viewport[2]) + pad;
    y1 = fminf(y1, vy + (float)now.viewport[3]) + pad;
    if (!(x0 <= x1 && y0 <= y1)) {
        box[0] = box[1] = box[2] = box[3] = 0; // nothing drawn (or not a number)
        return;
    }
    // Pixels whose centres lie within the box.
    box[0] = (int)floorf(x0 - 0.5f);
    box[1] = (int)floorf(y0 - 0.5f);
    box[2] = (int)floorf(x1 - 0.5f) + 1;
    box[3] = (int)floorf(y1 - 0.5f) + 1;
}

void Canvas::add(GLenum mode, const float *v, size_t count)
{
    Shape shape;
    shape.mode = mode;
    shape.count = count;
    memcpy(shape.rgb, rgb, sizeof rgb);
    bound(mode, v, count, shape.box);
    const int *b = shape.box;
    if (b[0] >= b[2] || b[1] >= b[3])
        return; // wholly outside the viewport: the GL would draw nothing

    // Strings collected before, which this would cover, go first.
    if (_ztStringsCovered(b[0], b[1], b[2], b[3], rgb))
        draw();

    // The last batch of this state, when no later batch holds a shape this
    // one overlaps in another colour: this one is then drawn before that.
    size_t into = used;
    for (size_t i = used; i-- > 0;)
        if (batches[i].state == now) {
            into = i;
            break;
        }
    for (size_t i = into + 1; i < used && into < used; i++)
        for (const Shape &o : batches[i].shapes) {
            if (o.box[0] < b[2] && b[0] < o.box[2] && o.box[1] < b[3] && b[1] < o.box[3] &&
                memcmp(o.rgb, rgb, sizeof rgb) != 0) {
                into = used;
                break;
            }
        }
    if (into == used) {
        if (used == batches.size())
            batches.emplace_back();
        Batch &fresh = batches[used++];
        fresh.state = now;
        fresh.shapes.clear();
        fresh.vertices.clear();
    }
    Batch &batch = batches[into];
    shape.first = batch.vertices.size() / 2;
    batch.vertices.insert(batch.vertices.end(), v, v + 2 * count);
    batch.shapes.push_back(shape);
}

void Canvas::apply(const State &s, bool first)
{
    static State in; // what the GL has while the batches are drawn
    if (first || s.width != in.width)
        glLineWidth(s.width);
    if (first || s.stipple != in.stipple || s.factor != in.factor || s.pattern != in.pattern) {
        if (s.stipple) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(s.factor, (GLushort)s.pattern);
        } else {
            glDisable(GL_LINE_STIPPLE);
        }
    }
    if (first || memcmp(s.viewport, in.viewport, sizeof s.viewport) != 0)
        glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    if (first || !(s.matrix == in.matrix)) {
        // The overlay's matrix changed as it was, from the same start.
        glLoadMatrixf(base);
        for (const MatrixOp &op : s.matrix) {
            if (op.scale)
                glScalef(1.0f, op.value, 1.0f);
            else
                glTranslatef(0.0f, op.value, 0.0f);
        }
    }
    in = s;
}

void Canvas::draw()
{
    if (used > 0) {
        glPushMatrix();
        for (size_t i = 0; i < used; i++) {
            const Batch &batch = batches[i];
            apply(batch.state, i == 0);
            // Lines, and quads, that follow one another as one primitive.
            GLenum open = 0;
            for (const Shape &shape : batch.shapes) {
                const bool joins = shape.mode == GL_LINES || shape.mode == GL_QUADS;
                if (open != 0 && (!joins || shape.mode != open)) {
                    glEnd();
                    open = 0;
                }
                if (open == 0) {
                    glBegin(shape.mode);
                    open = joins ? shape.mode : 0;
                }
                glColor3ub(shape.rgb[0], shape.rgb[1], shape.rgb[2]);
                const float *v = batch.vertices.data() + 2 * shape.first;
                for (size_t k = 0; k < shape.count; k++)
                    glVertex2f(v[2 * k], v[2 * k + 1]);
                if (!joins)
                    glEnd();
            }
            if (open != 0)
                glEnd();
        }
        glPopMatrix();
        // The state in force again for what follows.
        glLineWidth(now.width);
        if (now.stipple) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(now.factor, (GLushort)now.pattern);
        } else {
            glDisable(GL_LINE_STIPPLE);
        }
        glViewport(now.viewport[0], now.viewport[1], now.viewport[2], now.viewport[3]);
        glColor3ub(rgb[0], rgb[1], rgb[2]);
        used = 0;
    }
    _ztFlushStrings();
}

} // namespace ztoverlay
