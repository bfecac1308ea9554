// psrun: runs PostScript on the system's own interpreter, for tests and diagnosis.
//   psrun [-s] [-t seconds] [-m megabytes] (-c text | file)...
//   psrun -r dpi -o prefix [-t seconds] [-m megabytes] [-d gray|rgb|cmyk|mono] [-a 0|7|8] [-p WxH]
//         [-R degrees] [-b 16] [-B megabytes] [-f png|pnm|null] [--pages N[-[M]]] [--password text]
//         [--cmyk-profile device|standard|file] file
//   psrun --help
// The second form renders the file's pages (PostScript, EPS or PDF; --pages picks a range, --password
// opens an encrypted PDF) through the exported context as a host does (RenderPages.h), as PNG files or
// (-f pnm) uncompressed PGM/PPM; CMYK pages are PAM. -f null reads every row (8-bit rows in place)
// and writes nothing (-o may then be left out), for timing the rendering alone.
// Each -c text and each file runs as one job in the same fresh context, in order; what the jobs write
// to the standard output (=, ==, print, pstack, error reports) is printed, and what they write to
// %stderr goes to the standard error as it comes (4 KB at a time, the rest at the job's end). The
// context has the page device of gs -dNODISPLAY (595 x 842 points at 72 dpi, y running down, sized
// again by a job's PageSize request) on a device that paints nothing; a job goes on after each page it
// shows. What a job prints is written as it comes.
// -t (seconds, default 60) and -m (megabytes, default 512) bound each job, or the whole rendering.
// -s prints the operand stack afterwards, topmost first, as pstack does. Jobs read files in the folders QUENNPS names (';' between them), the
// font folder and the ICC folder, and write files only with the option wrfiles=true in QUENNPSRC. The
// exit status is 1 when a job ended in an unhandled error or a file is neither PostScript nor PDF (a
// picture, say), 2 on a usage error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/JobRunner.h"
#include "pssrc/api/Options.h"
#include "pssrc/api/QuennPSContext.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/stream/OSFileStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/ops/OperatorGroups.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/device/PageDevice.h"
#include "tools/psrun/RenderPages.h"

namespace {

struct Job {
    bool isText;
    std::string value;
};

// Hands the built-in resource files (prologs, resource map, encodings, CMaps ...) to the context, as a
// host does.
int addEmbeddedResources(void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
    EmbeddedFiles& ioFiles = static_cast<PSContext*>(inContext)->embeddedFiles();
    for (int i = 0; i < inCount; ++i) {
        const QPS_EmbeddedFileMap& theEntry = inTable[i];
        ioFiles.add({theEntry.name, theEntry.data, theEntry.packedSize, theEntry.size, theEntry.flags, theEntry.category});
    }
    return 1;
}

// The blank page made width x height points (rounded to whole points, at most 10^6).
bool resizeNullPage(void* inPage, const double inSize[2]) {
    PageDevice& thePage = *static_cast<PageDevice*>(inPage);
    if (!(inSize[0] <= 1e6 && inSize[1] <= 1e6)) return false;
    const auto w = static_cast<int32_t>(std::lround(std::max(inSize[0], 1.0)));
    const auto h = static_cast<int32_t>(std::lround(std::max(inSize[1], 1.0)));
    thePage.pageDevLL = {0, h};
    thePage.pageDevLR = {w, h};
    thePage.pageDevUL = {0, 0};
    thePage.pageDevSize = {w, h};
    return thePage.installDevice(Ref<DeviceOutput>(&thePage.blankDevice())) == PSError::noerror;
}

const char kUsage[] =
    "usage: psrun [-s] [-t seconds] [-m megabytes] (-c text | file)...\n"
    "       psrun -r dpi -o prefix [-t seconds] [-m megabytes] [-d gray|rgb|cmyk|mono] [-a 0|7|8] [-p WxH]\n"
    "             [-R degrees] [-b 16] [-B megabytes] [-f png|pnm|null] [--pages N[-[M]]] [--password text]\n"
    "             [--cmyk-profile device|standard|file] file\n"
    "       psrun --help\n"
    "-t ends a job (or a rendering) at its deadline, 60 seconds unless given; -m caps its memory, 512 MB\n"
    "unless given.\n"
    "--cmyk-profile: what DeviceCMYK colours are converted through: device (no profile: the plain\n"
    "formulas), standard (the built-in CMYK profile, also without the option) or the name of a CMYK ICC\n"
    "profile file (a file that cannot be read, or is no CMYK profile, is an error).\n"
    "What a job writes to %stdout goes to the standard output, what it writes to %stderr to the\n"
    "standard error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "-r") == 0) {
            RenderOptions theOptions;
            if (!parseRenderOptions(argc, argv, theOptions)) return usage();
            if (!checkDocumentFile(theOptions.file)) return 1;
            return renderPages(theOptions);
        }
    }
    RunLimits theRunLimits;
    bool theShowStack = false;
    std::vector<Job> theJobs;
    for (int i = 1; i < argc; ++i) {
        const std::string theArg = argv[i];
        if (theArg == "-s") {
            theShowStack = true;
        } else if ((theArg == "-c" || theArg == "-t" || theArg == "-m") && i + 1 < argc) {
            const char* theValue = argv[++i];
            if (theArg == "-c") {
                theJobs.push_back({true, theValue});
            } else if (!readLimit(theArg, theValue, theRunLimits)) {
                std::fprintf(stderr, "psrun: bad value %s for %s\n", theValue, theArg.c_str());
                return usage();
            }
        } else if (!theArg.empty() && theArg[0] != '-') {
            if (!checkDocumentFile(theArg)) return 1;
            theJobs.push_back({false, theArg});
        } else {
            reportBadArgument(theArg, i + 1 < argc);
            return usage();
        }
    }
    if (theJobs.empty()) return usage();

    installOperators();
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(static_cast<int64_t>(theRunLimits.seconds * 1000));
    theLimits.memoryCap = static_cast<int64_t>(theRunLimits.megabytes * 1024 * 1024);
    PSContext theContext(theLimits);
    GetEmbeddedPSResources(addEmbeddedResources, &theContext);
    const JobEnvironment::Scope theCurrentJob(theContext.environment());  // as a host's call makes it
    PageDevice thePage(&theContext);
    setDefaultPageGeometry(thePage);
    if (thePage.installDevice(Ref<DeviceOutput>(&thePage.blankDevice())) != PSError::noerror) {
        std::fprintf(stderr, "psrun: cannot install the page device\n");
        return 1;
    }
    // A job's PageSize request resizes the page at any time, as on gs -dNODISPLAY.
    thePage.pageSizeOwner = &thePage;
    thePage.pageSizeRequest = resizeNullPage;
    theContext.setPageDevice(&thePage);
    // What a job prints goes out as it comes (and at flush), never held until the job ends.
    theContext.setOutputDrain([](const char* inText, size_t inLength) {
        std::fwrite(inText, 1, inLength, stdout);
        std::fflush(stdout);
    });
    theContext.setDevice(thePage.device());
    {
        const char* theSearch = std::getenv("QUENNPS");
        applyFileRights(theContext, theSearch ? theSearch : "");
        applyHostOptions(theContext, theSearch ? theSearch : "");
        theContext.platform().setConsole(makeConsole(ConsoleMode::Process, nullptr));
    }
    Interpreter& theInterp = theContext.interpreter();
    // As a document does: the prolog once, then each job under _execprocstopped.
    theInterp.beginJob();
    if (!runPrologFile(theContext, "prolog.ps")) {
        const std::string theOutput = theContext.takeOutput();
        std::fwrite(theOutput.data(), 1, theOutput.size(), stdout);
        std::fprintf(stderr, "psrun: %s\n", theInterp.errorText().c_str());
        return 1;
    }
    int theStatus = 0;
    for (const Job& theJob : theJobs) {
        theInterp.beginJob();
        std::unique_ptr<CPSStream> theSource;
        if (theJob.isText) {
            theSource = std::make_unique<StringDataSource>(theContext, reinterpret_cast<const uint8_t*>(theJob.value.data()),
                                                           theJob.value.size(), StreamMode::Read, ExtLink::No);
        } else {
            theSource.reset(OSFileStream::openHostFile(theContext, theJob.value, ExtLink::No));
            if (!theSource) {
                std::fprintf(stderr, "psrun: cannot open %s\n", theJob.value.c_str());
                return 1;
            }
        }
        if (!startJob(theContext, *theSource)) {
            std::fprintf(stderr, "psrun: cannot start the job\n");
            return 1;
        }
        // Each page shown pauses the job; it goes on from there.
        while (theInterp.execLoop(0) == 1 && theInterp.execStack().depth() > 0) {
        }
        theContext.stderrStream().flush();
        std::string theOutput = theContext.takeOutput();
        if (theInterp.failed()) {
            theStatus = 1;
            // A job that ended where its report could not be written (no room on the execution stack,
            // the output at the memory cap) has it printed here; a printed one may have gone out already.
            if (!theInterp.errorReportPrinted() && !theInterp.errorText().empty()) theOutput += theInterp.errorText() + "\n";
        }
        std::fwrite(theOutput.data(), 1, theOutput.size(), stdout);
    }
    if (theShowStack) {
        try {
            theContext.operands().printAll(theContext.stdoutStream(), kPrintReport);
        } catch (const PSException&) {
            std::fprintf(stderr, "psrun: the operand stack is larger than the memory cap allows to print\n");
            theStatus = 1;
        }
        const std::string theOutput = theContext.takeOutput();
        std::fwrite(theOutput.data(), 1, theOutput.size(), stdout);
    }
    return theStatus;
}
