// The rotation of a heading, pitch and roll from their sines and cosines,
// shared by the Euler matrices and the coordinate records.
#ifndef QV_MATH_EULER_H
#define QV_MATH_EULER_H

// Upper 3x3 of m = roll about Y, then pitch about X, then heading about Z
// (row vectors). Row 3 and column 3 are left as they are.
template <class T>
void eulerRotation(T m[4][4], T sh, T ch, T sp, T cp, T sr, T cr)
{
    m[0][0] = cr * ch - sr * sp * sh;
    m[0][1] = cr * sh + sr * sp * ch;
    m[0][2] = -sr * cp;
    m[1][0] = -sh * cp;
    m[1][1] = ch * cp;
    m[1][2] = sp;
    m[2][0] = sr * ch + cr * sp * sh;
    m[2][1] = sr * sh - cr * sp * ch;
    m[2][2] = cr * cp;
}

#endif
