/*
 * Feeds PostScript streams to the interpreter in two ways: a named file is executed to its end
 * within the call, while a job is only set up on the stacks for the caller's loop to run.
 */
#include "pssrc/api/JobRunner.h"

#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/resource/ResourceFiles.h"
#include "pssrc/resource/ResourceManager.h"

bool runPrologFile(PSContext& ioContext, const char* inName) {
    Interpreter& theInterp = ioContext.interpreter();
    CPSStream* theStream = openResourceStream(ioContext, inName, nullptr);
    if (!theStream) {
        theInterp.setErrorText(std::string("Can't find '") + inName + "'");
        return false;
    }
    PSObject theToken = PSObject::makeToken(theStream);
    // Executable, so that the interpreter runs the stream's contents instead of treating the token
    // as data.
    theToken.setExec(true);
    const RootGuard theGuard(ioContext, &theToken, 1);
    theInterp.execute(theToken);
    theStream->close();
    return !theInterp.failed();
}

bool startJob(PSContext& ioContext, CPSStream& ioSource) {
    const int32_t theHandle = ioContext.platform().handles().add(ioSource);
    if (theHandle == 0) return false;
    // Procedure sets the job's comments ask for are found through the resource map.
    ioContext.setDSCHook([&ioContext](std::string_view inLine) { ResourceManager::of(ioContext).includeFromComment(inLine); });
    PSObject theRunner;
    if (!theRunner.makeName(ioContext, "_execprocstopped", TextStorage::Static)) return false;
    theRunner.setExec(true);
    Interpreter& theInterp = ioContext.interpreter();
    if (!theInterp.push(PSObject::makeInt(theHandle))) return false;
    if (theInterp.pushExec(theRunner)) return true;
    // Takes the handle off again, so that a start that fails here does not leave its operand
    // behind.
    ioContext.operands().pop();
    return false;
}
