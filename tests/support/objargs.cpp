/*
 * Checks a table of object arguments in two directions. expectStrangersRefused calls the rows with
 * pointers of the wrong kind and compares the warning, the answer and a snapshot of state.
 * expectEveryObjectArgListed compares the table with what the headers declare: nm's symbol list
 * narrows the declarations a regular expression finds, their parameters are split at commas, and
 * ztType tells which pointed-to types are classes.
 */
#include "support/objargs.h"

#include "support/notifycapture.h"

#include <ztMemory.h>
#include <ztType.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace zttest {

namespace {

std::string pointer(const void *p)
{
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

// The names `library` defines as text symbols.
std::set<std::string> definedFunctions(const std::string &library)
{
    std::set<std::string> out;
    FILE *p = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (p == NULL)
        return out;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        // nm prints address, kind and name, and T marks a global text symbol: "1130 T f" adds f. A
        // line with fewer than three words fails the extraction and is passed over.
        std::istringstream in(line);
        std::string address, kind, name;
        if (in >> address >> kind >> name && kind == "T")
            out.insert(name);
    }
    pclose(p);
    return out;
}

struct Declaration {
    std::string function;
    std::vector<std::string> params; // each as declared, name included
};

// The declarations in includeDir's headers of the functions `library`
// exports.
std::vector<Declaration> declarations(const std::string &library, const std::string &includeDir)
{
    const std::set<std::string> defined = definedFunctions(library);
    std::vector<Declaration> out;
    DIR *dir = opendir(includeDir.c_str());
    if (dir == NULL)
        return out;
    // Group 1 is the function's name, group 2 its parameter text. Neither the text before the name
    // nor the parameters may hold a parenthesis, brace or semicolon, so a match stays within one
    // declaration; a function with a function pointer parameter is not matched.
    const std::regex decl(R"(extern\s+ZTDLLEXPORT\s+[^;(){}]*?\b(\w+)\s*\(([^;(){}]*)\)\s*;)");
    while (dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        // The size test comes first because size() - 2 would wrap around for the entry ".".
        if (name.size() < 3 || name.compare(name.size() - 2, 2, ".h") != 0)
            continue;
        std::ifstream in(includeDir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator i(s.begin(), s.end(), decl), end; i != end; ++i) {
            Declaration d{(*i)[1], {}};
            if (!defined.count(d.function))
                continue;
            std::stringstream params((*i)[2].str());
            std::string p;
            // An empty list adds no parameter; "void" adds one, which pointee then turns down.
            while (std::getline(params, p, ','))
                d.params.push_back(p);
            out.push_back(d);
        }
    }
    closedir(dir);
    return out;
}

// The type a parameter points at when it points at one thing of a type
// named zt... ("const ztNode *node" gives "ztNode"), else "".
std::string pointee(const std::string &param)
{
    // The whole parameter must match, with one star and at most a name after it, so "ztNode **out"
    // and "ztNode *list[]" are not taken as objects.
    static const std::regex one(R"(^\s*(?:const\s+)?(?:struct\s+)?(zt\w+)\s*\*\s*\w*\s*$)");
    std::smatch m;
    return std::regex_match(param, m, one) ? m[1].str() : std::string();
}

} // namespace

void expectStrangersRefused(const std::vector<ObjectArg> &rows,
                            const std::vector<void *> &strangers,
                            const std::function<Snapshot()> &state)
{
    // Taken once, before the first call: a change made by one call also shows up in the
    // comparisons after later ones.
    const Snapshot before = state();
    for (const ObjectArg &r : rows) {
        ztType *type = ztType::findType(r.cls.c_str());
        for (void *x : strangers) {
            // x counts as an object when getMemory gives back x itself; only then is it asked for
            // its type.
            const bool object = ztMemory::getMemory(x) == x;
            // An object that isOfType accepts is no stranger to this row. Plain memory is not
            // skipped, nor is an object when the row's class name finds no type.
            if (object && type != NULL && ztMemory::isOfType(x, type))
                continue;
            const std::string name = object ? ztMemory::getTypeName(x) : "plain memory";
            const std::string which =
                r.function + " argument " + std::to_string(r.position) + " given " + name;
            // A fresh capture for each call, so the comparison below sees this call's messages
            // alone and a second warning fails it.
            NotifyCapture cap(ZT_NFY_DEBUG);
            EXPECT_TRUE(r.refuses(x)) << which;
            // The leading 2/1 is severity and error class as NotifyCapture::lines writes them. An
            // object of class A given for B ends in "is a A, not a B*.", plain memory in "is not a
            // B*.".
            const std::string expected =
                "2/1 " + r.function + "() " + pointer(x) +
                (object ? " is a " + name + ", not a " : std::string(" is not a ")) + r.cls +
                "*.";
            EXPECT_EQ(cap.lines(ZT_NFY_DEBUG), std::vector<std::string>{expected}) << which;
            const Snapshot after = state();
            // Values are paired by position, so state() must list the same names in the same order
            // each time.
            for (size_t i = 0; i < before.size() && i < after.size(); i++)
                EXPECT_EQ(after[i].second, before[i].second)
                    << which << " changed " << before[i].first;
        }
    }
}

void expectEveryObjectArgListed(const std::vector<ObjectArg> &rows, const std::string &library,
                                const std::string &includeDir,
                                const std::set<std::string> &plainTypes,
                                const std::set<std::string> &extraRows, int from)
{
    std::set<std::pair<std::string, int>> listed, declared;
    for (const ObjectArg &r : rows)
        listed.insert({r.function, r.position});
    for (const Declaration &d : declarations(library, includeDir)) {
        for (size_t i = 0; i < d.params.size(); i++) {
            const std::string type = pointee(d.params[i]);
            if (type.empty())
                continue;
            // A type that ztType does not know counts as plain: it must be in plainTypes and does
            // not enter declared. The classes must therefore be registered before this check runs.
            if (ztType::findType(type.c_str()) == NULL) {
                EXPECT_TRUE(plainTypes.count(type)) << d.function << ": " << type;
                continue;
            }
            // Recorded before the test against from, so a row below that position is allowed but
            // not demanded: with from at 1, argument 0 may be listed or left out.
            declared.insert({d.function, (int)i});
            if ((int)i >= from) {
                EXPECT_TRUE(listed.count({d.function, (int)i}))
                    << d.function << " argument " << i << " (" << type << ") is not in the table";
            }
        }
    }
    // extraRows is matched by function name alone, so a name there exempts every row of that
    // function.
    for (const auto &f : listed)
        EXPECT_TRUE(declared.count(f) || extraRows.count(f.first))
            << f.first << " has no object argument " << f.second;
}

} // namespace zttest
