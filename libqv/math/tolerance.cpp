// Floating-point tolerances and exception-trap flags.
#include <ztTolerance.h>
#include <ztNotify.h>

// Holds the tolerances that the math code compares against and lets C callers set and read them at
// run time. The single and double precision halves mirror each other and share their type codes: 1
// and 2 select a tolerance, 3 the trap flag. Values go straight into globals, so a new ztEta
// counts from the next box segment test on.
float ztEpsilon = 1e-5f;
float ztEta = 1e-15f;
double ztEpsilond = 1e-10;
double ztEtad = 1e-30;

namespace {

int fpTrapFlag = 0;
int dpTrapFlag = 0;

// Trapping cannot be armed on this platform: only the flags change.
void enableAllFPEs() {}
void disableFPEs() {}
void enableAllDPEs() {}
void disableDPEs() {}

void setTrap(int &flag, bool on, void (*enable)(), void (*disable)())
{
    // Acts on a change of state only, so repeated requests do not call the hooks again. A value of
    // 5 for type 3 sets the flag and reads back as 1.
    if (on && flag == 0) {
        flag = 1;
        enable();
    } else if (!on && flag == 1) {
        flag = 0;
        disable();
    }
}

} // namespace

extern "C" void ztFPConfig(int type, float value)
{
    switch (type) {
    case 1: ztEpsilon = value; break;
    case 2: ztEta = value; break;
    case 3: setTrap(fpTrapFlag, value != 0.0f, enableAllFPEs, disableFPEs); break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFPConfig: Unknown type %d\n", type);
    }
}

extern "C" float ztGetFPConfig(int type)
{
    switch (type) {
    case 1: return ztEpsilon;
    case 2: return ztEta;
    case 3: return (float)fpTrapFlag;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetFPConfig: Unknown type %d\n", type);
        return -1.0f;
    }
}

extern "C" void ztDPConfig(int type, double value)
{
    switch (type) {
    case 1: ztEpsilond = value; break;
    case 2: ztEtad = value; break;
    case 3: setTrap(dpTrapFlag, value != 0.0, enableAllDPEs, disableDPEs); break;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztDPConfig: Unknown type %d\n", type);
    }
}

extern "C" double ztGetDPConfig(int type)
{
    switch (type) {
    case 1: return ztEpsilond;
    case 2: return ztEtad;
    case 3: return (double)dpTrapFlag;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetDPConfig: Unknown type %d\n", type);
        return -1.0;
    }
}
