#pragma once
// A small test runner for the Windows test program (no test framework is cross-built here):
// named cases, checks that say where and with which table row they failed, and a summary.
//
//   tst_windows.exe            runs every case
//   tst_windows.exe NAME...    runs the cases whose names contain one of the words

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace harness {

struct Case {
    const char *name;
    void (*run)();
};

inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}
inline int &failures()
{
    static int n = 0;
    return n;
}
inline int &caseFailures()
{
    static int n = 0;
    return n;
}

struct Register {
    Register(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

// A case that cannot run here (its fixture is missing) says so and counts as failed: the script
// provides every fixture, so a skip would only hide a broken set-up.
inline bool fail(const char *file, int line, const char *what, const std::string &row)
{
    std::fprintf(stderr, "  FAIL %s:%d: %s%s%s\n", file, line, what, row.empty() ? "" : "  [", row.empty() ? "" : (row + "]").c_str());
    ++caseFailures();
    return false;
}

inline int run(int argc, char **argv)
{
    int ran = 0, failed = 0;
    for (const Case &c : cases()) {
        bool wanted = argc <= 1;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strstr(c.name, argv[i]) != nullptr;
        if (!wanted)
            continue;
        caseFailures() = 0;
        std::fprintf(stderr, "RUN  %s\n", c.name);
        c.run();
        ++ran;
        if (caseFailures()) {
            ++failed;
            std::fprintf(stderr, "FAIL %s\n", c.name);
        } else {
            std::fprintf(stderr, "PASS %s\n", c.name);
        }
    }
    std::fprintf(stderr, "%d of %d cases passed\n", ran - failed, ran);
    return failed == 0 && ran > 0 ? 0 : 1;
}

} // namespace harness

#define TEST_CASE(name)                                                                                     \
    static void name();                                                                                     \
    static harness::Register register_##name(#name, name);                                                 \
    static void name()

// Checks that go on after a failure (a table shows every row that is wrong), and one that ends
// the case (what follows would only fail for the same reason).
#define CHECK_ROW(cond, row) ((cond) ? true : harness::fail(__FILE__, __LINE__, #cond, row))
#define CHECK(cond) CHECK_ROW(cond, std::string())
#define REQUIRE(cond)                                                                                       \
    do {                                                                                                    \
        if (!CHECK(cond))                                                                                   \
            return;                                                                                         \
    } while (0)
