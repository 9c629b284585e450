// The OpenFlight converter's modes set for a test and restored at its end
// (with the node callback removed).
#ifndef ZT_TESTS_LOADERS_FLT_MODES_H
#define ZT_TESTS_LOADERS_FLT_MODES_H

#include <ztflt.h>

#include <initializer_list>
#include <map>
#include <utility>

namespace flttest {

struct Modes {
    std::map<int, int> saved;
    Modes(std::initializer_list<std::pair<int, int>> set)
    {
        for (auto &m : set) {
            saved[m.first] = ztdGetConverterMode_flt(m.first);
            ztdConverterMode_flt(m.first, m.second);
        }
    }
    ~Modes()
    {
        for (auto &m : saved)
            ztdConverterMode_flt(m.first, m.second);
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE, NULL);
        ztdConverterAttr_flt(ZTFLT_REGISTER_NODE_DATA, NULL);
    }
};

} // namespace flttest

#endif
