// Interim current state, until the graphics state arrives.
#include <ztState.h>

ztGeoState *ztCurGState = nullptr;
ztState *ztCurState = nullptr;

ztState::ztState()
{
    ztCurState = this;
    ztCurGState = &level0;
}
