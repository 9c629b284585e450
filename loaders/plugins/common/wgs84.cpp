#include <ztdplugins.h>

#include <math.h>

// Geodetic latitude, longitude (radians) and height (metres) on the WGS84
// ellipsoid to earth-centred Cartesian metres.
extern "C" void WGS84_to_Cartesian(double latitude, double longitude, double height,
                                   double *out)
{
    const double s = sin(latitude), c = cos(latitude);
    const double n = 6378137.0 / sqrt(1.0 - 0.00669437999013 * s * s);
    out[0] = (n + height) * c * cos(longitude);
    out[1] = (n + height) * c * sin(longitude);
    out[2] = (n * 0.99330562000987 + height) * s;
}
