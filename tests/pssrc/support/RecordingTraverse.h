// A path consumer that records every call as a line of text, for tests that pin call sequences.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pssrc/geom/QPSPolyTraverse.h"

// Numbers go through %g, so the lines carry six significant digits: 130.6499999 is recorded as
// 130.65.
class RecordingTraverse : public QPSPolyTraverse {
public:
    std::vector<std::string> calls;

    void mto(const double* p, int closed) override { add("mto %g %g %d", p[0], p[1], closed); }
    void lto(const double* p) override { add("lto %g %g", p[0], p[1]); }
    void b2to(const double* c, const double* p) override { add("b2to %g %g %g %g", c[0], c[1], p[0], p[1]); }
    void b3to(const double* c1, const double* c2, const double* p) override {
        add("b3to %g %g %g %g %g %g", c1[0], c1[1], c2[0], c2[1], p[0], p[1]);
        // Only curves update `last`, at full precision; it stays 0, 0 until the first b3to.
        last[0] = p[0];
        last[1] = p[1];
    }
    void start(int evenOdd) override { add("start %d", evenOdd); }
    void finish() override { add("finish"); }

    double last[2] = {0, 0};

private:
    template <class... Args>
    void add(const char* inFormat, Args... inArgs) {
        // A call without numbers is stored as it stands, which avoids a printf format with no
        // arguments.
        if constexpr (sizeof...(Args) == 0) {
            calls.emplace_back(inFormat);
        } else {
            // Roomy enough for the longest line, six %g numbers of at most 13 characters each.
            char theText[200];
            std::snprintf(theText, sizeof theText, inFormat, inArgs...);
            calls.emplace_back(theText);
        }
    }
};
