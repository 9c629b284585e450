// The utility tests' oracle (util_oracle.py, numpy), or another script:
// input lines in, the numbers of each output line out (the line's tag left
// out).
#ifndef ZT_TESTS_LOADERS_UTIL_ORACLE_H
#define ZT_TESTS_LOADERS_UTIL_ORACLE_H

#include "support/tempdir.h"

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace utiltest {

// A numpy oracle script run over the input lines.
inline std::vector<std::vector<double>> runOracle(const std::string &script,
                                                  const std::vector<std::string> &input)
{
    zttest::TempDir dir;
    {
        std::ofstream out(dir.path("in.txt"));
        for (const std::string &l : input)
            out << l << '\n';
    }
    FILE *f = popen(("/usr/bin/python3 " + script + " " + dir.path("in.txt")).c_str(), "r");
    std::string text;
    char buf[4096];
    size_t n;
    while (f != NULL && (n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    if (f != NULL)
        pclose(f);
    std::vector<std::vector<double>> out;
    std::istringstream lines(text);
    std::string line, tag;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<double> v;
        double x;
        words >> tag;
        while (words >> x)
            v.push_back(x);
        out.push_back(v);
    }
    return out;
}

#ifdef ZT_TEST_UTIL_ORACLE
inline std::vector<std::vector<double>> oracle(const std::vector<std::string> &input)
{
    return runOracle(ZT_TEST_UTIL_ORACLE, input);
}
#endif

} // namespace utiltest

#endif
