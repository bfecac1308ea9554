// Calculator programs: the text of a FunctionType 4 function, scanned once into instructions and run by
// a small evaluator of its own, so that nothing the interpreter defines can be reached from it. The text
// is one procedure of numbers, calculator operators and nested procedures (the bodies of if and
// ifelse). A value object; read-only once compiled, so evaluation is reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/core/PSError.h"

class CalculatorProgram {
public:
    static constexpr int kMaxNesting = 100;       // procedures inside procedures
    static constexpr size_t kMaxText = 65536;     // bytes of program text
    static constexpr int kMaxStack = 100;         // operands while running

    // Scans the text: syntaxerror for text that is not one procedure (a brace missing or left over,
    // a procedure not followed by if or ifelse), undefined for a name that is no calculator operator,
    // limitcheck for nesting over kMaxNesting or text over kMaxText.
    PSError compile(const uint8_t* inText, size_t inLength);
    // Runs the program on the inputs; the top inOutputs numbers are the outputs (the last on top).
    // False when an operator fails (a type, a range, the stack) or fewer numbers are left.
    bool run(const double* inInputs, int inInputCount, double* outOutputs, int inOutputCount) const;

    struct Instruction {
        uint8_t op;
        uint8_t kind;   // of a pushed number: integer, real or boolean
        int32_t jump;   // if and ifelse: where the false branch (or the end) starts
        double value;
    };

private:
    std::vector<Instruction> mCode;
};
