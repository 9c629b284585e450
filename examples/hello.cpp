// The smallest program of the toolkit: it reports through the toolkit's
// notification, sets its tolerances and naps one frame tick.
#include <qv.h>

#include <stdio.h>

int main()
{
    ztNotifyLevel(ZT_NFY_NOTICE);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Zentro example: starting");
    ztInitArenas();
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "tolerances: epsilon %g, eta %g",
             (double)ztGetFPConfig(1), (double)ztGetFPConfig(2));
    orunap(1);
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY, "Zentro example: done");
    return 0;
}
