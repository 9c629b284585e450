// What the pseudo-loaders' tests share: the fuzz entry over the file-name
// parsers, and the loads the test plug-in serves from graphs the tests
// build.
#ifndef ZT_TESTS_LOADERS_PSEUDO_PSEUDO_H
#define ZT_TESTS_LOADERS_PSEUDO_PSEUDO_H

#include <ztNode.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace pseudotest {

// Runs one input through every parser, as the fuzz target does; aborts
// when a parse answers something its name does not hold.
int nameFuzzOne(const uint8_t *data, size_t size);

// The graph the test plug-in answers for "<key>.zttgraph" (and names that
// wrap it): made by `make` when ztdLoadFile reaches it.
void serveGraph(const std::string &key, std::function<ztNode *()> make);

// Runs the numpy oracle (pseudo_oracle.py <command>) over `input`.
std::string oracle(const std::string &command, const std::string &input);

// The numbers of a text, in order.
std::vector<double> numbers(const std::string &text);

// Every point of the geometry under node in world coordinates, the
// transforms (single and double precision) applied in double precision,
// "x y z" a line at full precision.
std::string worldPoints(ztNode *node);

} // namespace pseudotest

#endif
