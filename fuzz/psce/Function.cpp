// Hostile function dictionaries and calculator programs. An input that starts with "{" is a calculator
// program, scanned and run on a few inputs; any other input is PostScript that leaves a function object
// (a dictionary, an array of them, anything) on the stack, which is made into a function and evaluated
// on a grid in and outside its Domain, and through a table over it. Each run ends within the job's short
// deadline and memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/func/Calculator.h"
#include "pssrc/func/PSFunction.h"

namespace {

constexpr double kGrid[] = {-1e30, -1, 0, 0.25, 0.5, 1, 3, 1e30};

void runCalculator(const uint8_t* inData, size_t inSize) {
    CalculatorProgram theProgram;
    if (theProgram.compile(inData, inSize) != PSError::noerror) return;
    double theOut[CalculatorProgram::kMaxStack];
    for (int theInputs = 0; theInputs <= 4; ++theInputs) {
        for (const double x : kGrid) {
            const double theIn[4] = {x, -x, x / 2, 1 - x};
            theProgram.run(theIn, theInputs, theOut, theInputs % 3);
        }
    }
}

void runFunction(const uint8_t* inData, size_t inSize) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    PSContext theContext(theLimits);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    try {
        theInterp.runString(reinterpret_cast<const char*>(inData), static_cast<int64_t>(inSize));
        ObjStack& theStack = theContext.operands();
        if (theStack.depth() == 0) return;
        const PSObject theObject = theStack.top(0);
        Ref<PSFunction> theFunction;
        if (makeFunction(theContext, theObject, theFunction) != PSError::noerror) return;
        std::vector<double> theIn(size_t(theFunction->inputs()) + 1), theOut(size_t(theFunction->outputs()) + 1);
        for (const double x : kGrid) {
            for (size_t i = 0; i < theIn.size(); ++i) theIn[i] = i % 2 ? x : 1 - x;
            theFunction->eval(theIn.data(), theOut.data());
        }
        double theDomain[2];
        theFunction->getDomain(theDomain);
        auto theTable = makeRef<FunctionTable>(theFunction, 64);
        if (theTable->error() == PSError::noerror && theTable->fillAll()) {
            for (const double x : kGrid) theTable->eval(&x, theOut.data());
        }
    } catch (const PSException&) {
        // over the memory cap or the deadline while the function was made
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == '{') runCalculator(data, size);
    else runFunction(data, size);
    return 0;
}
