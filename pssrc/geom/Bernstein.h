// Polynomials in Bernstein form on [0, 1] (coefficients c[0..n], degree n from 1 to 3): evaluation,
// bisection and roots. The epsilon is the device tolerance.
#pragma once

// The value at inT (de Casteljau).
double bernsteinEval(double inT, const double* inC, int inDegree);
// Looks for a root between parameters ioA and ioB with values inFa, inFb: 1 with the root in
// outRoot, or 0 when the values do not bracket one.
int bernsteinBisect(double inA, double inB, double inFa, double inFb, const double* inC, int inDegree,
                    double* outRoot);
// At most three roots in [0, 1], ascending, into outRoots; answers their number.
int bernsteinRoots(const double* inC, int inDegree, double outRoots[3]);
