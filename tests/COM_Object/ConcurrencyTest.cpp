// A server's requests at once: eight threads, each with its own objects made by ProgID through the
// class factories, run every job of the table (drawing and saving pictures of each kind the canvas
// reads, Ghostscript's and the interpreter's among them, shapes and text, metadata reads, IPTC embedding into files of their own) in a different order, and every result
// must equal the same job's result on one thread. MV_CONCURRENCY_ROUNDS (default 1) repeats the table
// per thread; scripts/tsan.sh runs this under ThreadSanitizer with more rounds.
#include "tests/COM_Object/ScriptCalls.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::com::ComPtr;
using scriptcalls::Args;
using scriptcalls::Call;
using scriptcalls::Create;
using scriptcalls::CallFailure;
using scriptcalls::Put;
using scriptcalls::Value;

// The inputs every job reads, made once; each job writes only into the folder it is given.
struct Inputs {
    fs::path photo;   // a 640 x 480 JPEG with Exif
    fs::path jbig2;   // a JBIG2 file of the decoder's fixtures
    fs::path folder;  // the other pictures, made from the photo: photo.tif, photo.png, photo.psd, page.eps ...
};

// A canvas job: the steps draw on a new canvas; the result is the canvas as PNG bytes, less the tIME
// chunk (length, type, seven bytes of time, CRC).
std::string CanvasPNG(const std::function<void(IDispatch*)>& inSteps) {
    // Each call makes its own canvas, so jobs running at the same time share no object. A failed
    // call inside the steps leaves through CallFailure, and RunJob turns it into text.
    ComPtr<IDispatch> theCanvas = Create("Morvellan6.Canvas");
    inSteps(theCanvas.get());
    std::vector<Value> theArguments;
    theArguments.emplace_back(std::string("PNG"));
    theArguments.emplace_back(std::string(""));
    std::string thePNG = Call(theCanvas.get(), u"GetAs", std::move(theArguments)).AsBytes();
    // The PNG stores when it was written, which would make equal pictures differ. The search finds
    // the chunk's type, and its length field starts 4 bytes earlier: a match at 100 removes the 19
    // bytes from 96 to 114.
    const size_t theTime = thePNG.find("tIME");
    if (theTime != std::string::npos && theTime >= 4) thePNG.erase(theTime - 4, 4 + 4 + 7 + 4);
    return thePNG;
}


// The returned string is compared byte for byte with the result of another run, so a job has to
// remove whatever depends on the time. It may run on several threads at once and therefore keeps
// no state of its own.
struct Job {
    const char* name;
    std::function<std::string(const Inputs&, const fs::path& inFolder)> run;
};

const std::vector<Job>& Jobs() {
    // Built on the first call and only read afterwards. A job's index is also its place in the
    // results and the name of its folder. The outer lambdas capture nothing; the inner ones
    // capture by reference, which holds because CanvasPNG runs them before it returns.
    static const std::vector<Job> kJobs = {
        {"JPEG thumbnail", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args(in.photo.string(), "width=160")); });
         }},
        {"JPEG placed on a coloured canvas", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) {
                 // The canvas gets its size and colour before the drawing, so this job places a
                 // picture on existing pixels, where the thumbnail job starts from an empty
                 // canvas.
                 Put(c, u"Width", "300");
                 Put(c, u"Height", "200");
                 Put(c, u"Color", "#336699");
                 Call(c, u"Erase");
                 Call(c, u"DrawFile", Args(in.photo.string(), "x=20 y=30 width=200"));
             });
         }},
        {"TIFF", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args((in.folder / "photo.tif").string(), "width=200")); });
         }},
        {"PNG through ImageMagick", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args((in.folder / "photo.png").string(), "width=200")); });
         }},
        {"PSD", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args((in.folder / "photo.psd").string(), "width=200")); });
         }},
        {"EPS through Ghostscript", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) {
                 // The same page.eps as in the next job; only the parameter string differs, a list
                 // of modules here and a resolution there.
                 Call(c, u"DrawFile", Args((in.folder / "page.eps").string(), "modules=PS,EPSF"));
             });
         }},
        {"EPS through the interpreter", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args((in.folder / "page.eps").string(), "res=144")); });
         }},
        {"PDF through the interpreter", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) { Call(c, u"DrawFile", Args((in.folder / "page.pdf").string(), "width=150")); });
         }},
        {"shapes and text", [](const Inputs&, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) {
                 Put(c, u"Width", "240");
                 Put(c, u"Height", "120");
                 Put(c, u"Color", "#FFFFFF");
                 Call(c, u"Erase");
                 Call(c, u"DrawShape", Args("rectangle", "rect=10,10,100,70 paintcolor=#FF0000 pensize=3"));
                 Call(c, u"DrawShape", Args("oval", "rect=110,10,200,70 paintcolor=#00C000"));
                 Call(c, u"DrawText", Args("Eight at once", "rect=0,80,240,110 halign=middle textsize=14 textstyle=bold"));
             });
         }},
        {"JBIG2 from bytes", [](const Inputs& in, const fs::path&) {
             return CanvasPNG([&](IDispatch* c) {
                 std::vector<Value> theArguments;
                 // The picture is handed over as bytes in memory and not as a path, so this job
                 // takes the DrawData way into the canvas.
                 theArguments.push_back(Value::Bytes(mvtest::ReadFileBytes(in.jbig2)));
                 theArguments.emplace_back(std::string(""));
                 theArguments.emplace_back(std::string(""));
                 Call(c, u"DrawData", std::move(theArguments));
             });
         }},
        {"JPEG saved to a file", [](const Inputs& in, const fs::path& inFolder) {
             // The result is the saved file and not a PNG of the canvas, so the job makes its
             // canvas itself instead of using CanvasPNG.
             ComPtr<IDispatch> theCanvas = Create("Morvellan6.Canvas");
             Call(theCanvas.get(), u"DrawFile", Args(in.photo.string(), "width=240"));
             const fs::path theOutput = inFolder / "saved.jpg";
             Call(theCanvas.get(), u"SaveAs", Args(theOutput.string(), "quality=70"));
             return mvtest::ReadFileBytes(theOutput);
         }},
        {"Exif read", [](const Inputs& in, const fs::path&) {
             ComPtr<IDispatch> theGraphic = Create("Morvellan6.Graphic");
             Call(theGraphic.get(), u"SetFile", Args(in.photo.string()));
             ComPtr<IDispatch> theExif = Call(theGraphic.get(), u"Exif").Object();
             // Without an object there is nothing to ask for Xml. Thrown as a CallFailure, this is
             // reported like any failed call.
             if (!theExif) throw CallFailure{"no Exif object"};
             std::string theXml = Call(theExif.get(), u"Xml").Text();
             const size_t theDate = theXml.find("<dc:date>");  // the time of the reading
             // Removes the text from the tag up to the end of its line and keeps the line break.
             // Two readings at different seconds would otherwise never be equal.
             if (theDate != std::string::npos) theXml.erase(theDate, theXml.find('\n', theDate) - theDate);
             return Call(theGraphic.get(), u"Format").Text() + "\n" + theXml;
         }},
        {"IPTC embedded into a file", [](const Inputs& in, const fs::path& inFolder) {
             // Embed writes into the file it is given, and the photo is read by other threads at
             // the same moment, so the job works on a copy in its own folder.
             const fs::path theCopy = inFolder / "captioned.jpg";
             fs::copy_file(in.photo, theCopy, fs::copy_options::overwrite_existing);
             ComPtr<IDispatch> theIPTC = Create("Morvellan6.GraphicIPTC");
             std::vector<Value> theAdd = Args("caption");
             // The second argument is a boolean, set by hand on an empty Value.
             theAdd.emplace_back();
             theAdd.back().v.vt = VT_BOOL;
             theAdd.back().v.boolVal = VARIANT_TRUE;
             ComPtr<IDispatch> theItem = Call(theIPTC.get(), u"Add", std::move(theAdd)).Object();
             if (!theItem) throw CallFailure{"no IPTC item"};
             // The text is written to the item, while Embed is called on the object that Add was
             // called on. It has to be set before Embed for the file to contain it.
             Put(theItem.get(), u"Text", "Made at the same time as seven others");
             Call(theIPTC.get(), u"Embed", Args(theCopy.string()));
             return mvtest::ReadFileBytes(theCopy);
         }},
    };
    return kJobs;
}

// Holds the folder and the input paths for the whole suite. The set-up only names the photo; the
// test itself creates the file. The JBIG2 picture is read straight from the source tree.
class Concurrency : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new mvtest::TempDir();
        sInputs.photo = sFolder->path() / "photo.jpg";
        sInputs.jbig2 = fs::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures/bitmap-symbol-textrefine-customat.jbig2";
    }
    static void TearDownTestSuite() {
        // Deleted by hand, so the folder object ends with the suite and not at some point during
        // the destruction of statics.
        delete sFolder;
        sFolder = nullptr;
    }
    static mvtest::TempDir* sFolder;
    static Inputs sInputs;
};

mvtest::TempDir* Concurrency::sFolder = nullptr;
Inputs Concurrency::sInputs;

// Each job's result, or its failure text.
std::string RunJob(const Job& inJob, const Inputs& inInputs, const fs::path& inFolder) {
    fs::create_directories(inFolder);
    try {
        // A failure becomes a result like any other, so it can be compared and printed. It also
        // must not leave a thread's function, since an exception escaping there ends the whole
        // program.
        return inJob.run(inInputs, inFolder);
    } catch (const CallFailure& theFailure) {
        return "failed: " + theFailure.text;
    }
}

TEST_F(Concurrency, EightThreadsGetWhatOneThreadGets) {
    constexpr char kExiftool[] = "/usr/bin/exiftool";
    constexpr char kGhostscript[] = "/usr/bin/gs";
    // All three programs are needed before the first job runs: convert makes the pictures,
    // exiftool tags the photo and Ghostscript writes page.pdf.
    MV_REQUIRE_ORACLES(mvtest::kConvert, kExiftool, kGhostscript);
    const fs::path& theFolder = sFolder->path();
    // The fixed seed makes the random plasma picture repeatable from run to run.
    auto theMake = mvtest::RunProgram(mvtest::kConvert,
                                      {"-seed", "3", "-size", "640x480", "plasma:", "-quality", "90", sInputs.photo.string()},
                                      theFolder);
    ASSERT_EQ(theMake.exitCode, 0) << theMake.err;
    // The tags give the Exif job something to read. They are written before the conversions, so
    // the other pictures are made from the tagged photo.
    auto theTag = mvtest::RunProgram(kExiftool,
                                     {"-q", "-overwrite_original", "-Make=Concurrent", "-Model=Eight", "-Orientation#=1",
                                      "-DateTimeOriginal=2026:12:14 15:00:00", sInputs.photo.string()},
                                     theFolder);
    ASSERT_EQ(theTag.exitCode, 0) << theTag.err;
    sInputs.folder = theFolder;
    // These names have to match the ones the jobs open below in.folder.
    for (const char* theFormat : {"photo.tif", "photo.png", "photo.psd"}) {
        auto theRun = mvtest::RunProgram(mvtest::kConvert, {sInputs.photo.string(), (theFolder / theFormat).string()}, theFolder);
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    }
    // The page is 160 by 100 points. The blue rectangle starts at 10,10 and is 140 by 80, so it
    // ends at 150,90 and leaves a margin of 10 on each side; a white disc and a line of text lie
    // on it.
    const std::string kPage =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 160 100\n"
        "0.2 0.4 0.8 setrgbcolor 10 10 140 80 rectfill 1 setgray 80 50 30 0 360 arc fill\n"
        "/Helvetica findfont 14 scalefont setfont 0 setgray 20 20 moveto (together) show\n";
    // The EPS has to be on disk before Ghostscript runs, as the PDF is made from it.
    mvtest::WriteFileBytes(theFolder / "page.eps", kPage);
    auto thePDF = mvtest::RunProgram(kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=pdfwrite",
                                                    "-o", (theFolder / "page.pdf").string(), (theFolder / "page.eps").string()},
                                     theFolder);
    ASSERT_EQ(thePDF.exitCode, 0) << thePDF.err;

    // Calling Jobs here builds the table on the main thread, before any worker exists.
    const std::vector<Job>& theJobs = Jobs();
    std::vector<std::string> theExpected;
    for (size_t j = 0; j < theJobs.size(); ++j) {
        // The reference run uses one thread and a folder apart from those of the workers.
        theExpected.push_back(RunJob(theJobs[j], sInputs, theFolder / "alone" / std::to_string(j)));
        // A reference that failed has to be reported here. Otherwise a job that fails in the same
        // way everywhere would compare as equal and pass.
        EXPECT_EQ(theExpected.back().rfind("failed:", 0), std::string::npos) << theJobs[j].name << ": " << theExpected.back();
    }

    const char* theRoundsText = std::getenv("MV_CONCURRENCY_ROUNDS");
    // atoi gives 0 for text that is not a number, and the lower limit of 1 keeps at least one
    // round, so no value can empty the test.
    const int theRounds = theRoundsText ? std::max(1, std::atoi(theRoundsText)) : 1;
    constexpr int kThreads = 8;
    // results[thread][round * jobs + job]
    std::vector<std::vector<std::string>> theResults(kThreads);
    std::vector<std::thread> theThreads;
    for (int t = 0; t < kThreads; ++t) {
        // The space is reserved before the thread starts and the outer vector never grows, so each
        // thread writes only to strings of its own and needs no lock. With 13 jobs, job 4 of round
        // 1 is at 1 * 13 + 4 = 17.
        theResults[t].resize(theRounds * theJobs.size());
        // t is copied because the loop changes it while the thread runs. The rest is captured by
        // reference and outlives the threads, which are joined in this same function.
        theThreads.emplace_back([&, t] {
            for (int r = 0; r < theRounds; ++r)
                for (size_t k = 0; k < theJobs.size(); ++k) {
                    // Thread 3 begins with job 3 and returns to job 0 at k = 10, so each round
                    // still runs every job once while the threads are busy with different ones.
                    const size_t j = (k + size_t(t)) % theJobs.size();  // each thread starts at another job
                    // A folder for each thread, round and job keeps files of the same name apart,
                    // such as saved.jpg and captioned.jpg.
                    const fs::path theJobFolder =
                        theFolder / ("thread" + std::to_string(t)) / std::to_string(r) / std::to_string(j);
                    theResults[t][r * theJobs.size() + j] = RunJob(theJobs[j], sInputs, theJobFolder);
                }
        });
    }
    // The results are read only after all threads have ended, which also makes their writes
    // visible here.
    for (std::thread& theThread : theThreads) theThread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < theRounds; ++r)
            for (size_t j = 0; j < theJobs.size(); ++j) {
                const std::string& theResult = theResults[t][r * theJobs.size() + j];
                // Compared as a plain truth value, so that a mismatch prints a size or the failure
                // text and not two whole pictures.
                EXPECT_TRUE(theResult == theExpected[j])
                    << theJobs[j].name << " on thread " << t << ", round " << r << ": "
                    << (theResult.rfind("failed:", 0) == 0 ? theResult : std::to_string(theResult.size()) + " bytes differ");
            }
}

}  // namespace
