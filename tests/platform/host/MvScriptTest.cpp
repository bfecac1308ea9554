// mvscript end to end: scripts run as their own process against the test server, registered in a
// private registry.
#include "platform/com/ServerLibrary.h"
#include "tests/platform/com/testserver/TestServerIds.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each test writes a script into its own temporary directory, runs it in a separate host process
// and compares the exit code, standard output and standard error with fixed text. The environment
// variables held as members are in place before SetUp registers the test server, so registration
// and the scripts meet in the same private registry. RunScript builds the command line and hands
// it to Execute, which tests call directly when the script is absent or not wanted.
class MvScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration runs in the test's own process, after the members have been constructed, so
        // MORVELLAN_REGISTRY already points into the temporary directory. A failure here is fatal,
        // which keeps the test body from running against an unregistered class.
        ASSERT_EQ(S_OK, platform::com::CallServerRegistration(MV_TEST_SERVER, platform::com::ServerRegistration::Register));
    }

    // Runs mvscript with the arguments as given (the script path first, when any).
    mvtest::ProgramRun Execute(const std::vector<std::string>& inArguments) {
        return mvtest::RunProgram(MV_SCRIPT_HOST, inArguments, mDir.path());
    }

    // Writes the script as "script.js" and runs it.
    mvtest::ProgramRun RunScript(const std::string& inSource, std::vector<std::string> inArguments = {}) {
        // The name is fixed and a later run in the same test overwrites the file. The expected
        // error texts and WScript.ScriptName depend on it being "script.js".
        mvtest::WriteFileBytes(mDir / "script.js", inSource);
        // The path goes ahead of the script's own arguments. The host takes it off again, so with
        // three arguments the script sees a length of 3, not 4.
        inArguments.insert(inArguments.begin(), (mDir / "script.js").string());
        return Execute(inArguments);
    }

    // Must stay the first member: the initialisers below read its path, and members are
    // constructed in order of declaration. Destruction runs in reverse, so the variables are
    // restored while the directory object still exists.
    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", mDir.path().string()};
    // The server's log collects lines from this process as well as from the scripts, since
    // registration also loads the server.
    mvtest::ScopedEnv mLog{testserver::kLogVariable, (mDir / "server.log").string()};
    mvtest::ScopedEnv mRefuse{testserver::kRefuseVariable, std::nullopt};
};

// Names match whatever their case. Reading w.Reset without calling it gives a function and must
// not run it: Count still prints 5 on that same line and becomes 0 only after w.Reset(). A method
// taken off its object stays bound, so f(40, 2) gives 42.
TEST_F(MvScriptTest, PropertiesAndMethodsAreToldApart) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var w = new ActiveXObject("MvTest.Widget");
        WScript.Echo(w.Name, w.NAME, w.count, w.Ratio, w.Enabled);
        w.Count = 5; w.name = "gizmo"; w.Enabled = 1; w.Ratio = "2.5";
        WScript.Echo(w.Count, w.Name, w.Enabled, w.Ratio, String(w));
        WScript.Echo(typeof w.Reset, w.Count, typeof w.Serial, typeof w.Cell);
        w.Reset();
        WScript.Echo(w.Count, w.Add(2, 3), w.Join("a"), w.Join("a", "-"), w.Cell(2, 3));
        var f = w.Add; WScript.Echo(f(40, 2));
        WScript.Echo(w.Nope, "Name" in w, "nope" in w, w.Nothing, w.Missing);
        var c = w.Child(); WScript.Echo(c.Name, w.Echo(c).Name, w.Echo(1.5), w.Echo(null));
        var n = w.Numbers; WScript.Echo(n.length, n[0], n[1], n[2]);
        w.Name = "\uD83D\uDE00"; WScript.Echo(w.Name.length, w.Name);
    )");
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    // Echo prints undefined as nothing, which is why one line starts and ends with a blank: Nope
    // and Missing are undefined, while Nothing is null. The last line counts 2 for a single emoji
    // because script strings are UTF-16, yet it is written as four UTF-8 bytes.
    EXPECT_EQ("widget widget 0 0.5 false\n"
              "5 gizmo true 2.5 gizmo\n"
              "function 5 number function\n"
              "0 5 a,gizmo a-gizmo 23\n"
              "42\n"
              " true false null \n"
              "gizmo.child gizmo.child 1.5 null\n"
              "3 1 two 3.5\n"
              "2 \xF0\x9F\x98\x80\n",
              theRun.out);
}

// A typed array of wider elements is passed as its raw bytes: 257 in a Uint16Array is the bytes 1
// and 1 in either byte order, so the sum is 2. Empty arrays must work in both directions.
TEST_F(MvScriptTest, ByteArraysBecomeUint8Arrays) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var w = new ActiveXObject("MvTest.Widget");
        var b = w.MakeBytes(300);
        WScript.Echo(Object.prototype.toString.call(b), b.length, b[0], b[1], b[255], b[299]);
        WScript.Echo(w.SumBytes(new Uint8Array([1, 2, 3, 250])), w.SumBytes(new Uint8Array(0)));
        WScript.Echo(w.SumBytes(new Uint8Array([9, 9]).buffer), w.SumBytes(new Uint16Array([257])));
        var e = w.Echo(new Uint8Array([7, 8, 9]));
        WScript.Echo(Object.prototype.toString.call(e), e.length, e[2]);
        WScript.Echo(w.MakeBytes(0).length);
    )");
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    // The bytes count up and wrap at 256, so the one at index 299 is 299 - 256 = 43. The sum does
    // not wrap: 1 + 2 + 3 + 250 gives 256.
    EXPECT_EQ("[object Uint8Array] 300 0 1 255 43\n"
              "256 0\n"
              "18 2\n"
              "[object Uint8Array] 3 9\n"
              "0\n",
              theRun.out);
}

// The server's collection counts from 1, so items(1) is alpha and Item(3) is gamma. Past the end
// item() gives undefined, printed as nothing, and moveFirst makes the enumerator usable again.
// WScript.Arguments can be walked too, and an Enumerator made without a collection starts at its
// end.
TEST_F(MvScriptTest, EnumeratorsWalkCollections) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var items = new ActiveXObject("MvTest.Widget").Items;
        var e = new Enumerator(items), s = [];
        for (; !e.atEnd(); e.moveNext()) s.push(e.item());
        WScript.Echo(s.join(","), e.atEnd(), e.item());
        e.moveFirst(); WScript.Echo(e.item());
        WScript.Echo(items.Count, items(1), items.Item(3));
        s = [];
        for (e = new Enumerator(WScript.Arguments); !e.atEnd(); e.moveNext()) s.push(e.item());
        WScript.Echo(s.join("+"), new Enumerator().atEnd());
        try { new Enumerator(new ActiveXObject("MvTest.Widget")); } catch (x) { WScript.Echo(x.message, x.number); }
    )", {"x", "y"});
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    EXPECT_EQ("alpha,beta,gamma true \n"
              "alpha\n"
              "3 alpha gamma\n"
              "x+y true\n"
              "Object not a collection -2146827837\n",
              theRun.out);
}

// Each case is caught separately, so one that wrongly succeeds prints "no error" in its place and
// the others still run. Writing an unknown name throws, although reading one only gives undefined.
TEST_F(MvScriptTest, FailedCallsThrowWithMessageNumberAndSource) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var w = new ActiveXObject("MvTest.Widget");
        var cases = [
            function () { w.Fail("It broke"); },
            function () { w.Count = -1; },
            function () { w.Quiet(); },
            function () { w.Add(1); },
            function () { w.Add("one", 1); },
            function () { w.MakeBytes(1e12); },
            function () { w.Nope = 1; },
            function () { w.Serial = 1; },
            function () { new ActiveXObject("MvTest.Nothing"); },
            function () { WScript.Arguments(3); },
        ];
        for (var i = 0; i < cases.length; i++) {
            try { cases[i](); WScript.Echo("no error"); }
            catch (e) { WScript.Echo(e instanceof Error, e.message + "|" + e.number + "|" + e.source + "|" + (e.description === e.message)); }
        }
    )");
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    // The numbers are HRESULTs read as signed 32-bit values: -2147467259 is 0x80004005, the form
    // an uncaught error prints. The source is filled in just for the first two, where the server
    // describes its own error; the rest have a standard message and an empty source. Argument
    // positions in messages count from 1.
    EXPECT_EQ("true It broke|-2147467259|MvTest.Widget.1|true\n"
              "true Count cannot be negative|-2147024809|MvTest.Widget.1|true\n"
              "true Invalid pointer|-2147467261||true\n"
              "true Invalid number of parameters.|-2147352562||true\n"
              "true Type mismatch. (argument 1)|-2147352571||true\n"
              "true Out of present range. (argument 1)|-2147352566||true\n"
              "true Object doesn't support this property or method|-2146827850||true\n"
              "true Member not found.|-2147352573||true\n"
              "true Automation server can't create object \"MvTest.Nothing\": Invalid class string|-2147221005||true\n"
              "true Subscript out of range|-2146828279||true\n",
              theRun.out);
}

// A script that ends normally gives 0, Quit gives its own code or 0, an uncaught error or a syntax
// error gives 1, and a host started without a readable script gives 2.
TEST_F(MvScriptTest, ExitCodes) {
    struct ExitCase {
        const char* what;
        const char* script;
        int code;
        const char* out;
        const char* err;  // a part of the standard error
    } const kCases[] = {
        {"normal end", "WScript.Echo('x');", 0, "x\n", ""},
        {"quit with a code skips finally", "try { WScript.Quit(3); } finally { WScript.Echo('no'); }", 3, "", ""},
        {"quit without a code", "WScript.Quit(); WScript.Echo('no');", 0, "", ""},
        {"uncaught automation error", "var w = new ActiveXObject('MvTest.Widget');\nw.Fail('It broke');", 1, "",
         "script.js(2) MvTest.Widget.1: It broke (0x80004005)"},
        {"uncaught host error", "var w = new ActiveXObject('MvTest.Widget');\nw.Add(1);", 1, "",
         "script.js(2) Error: Invalid number of parameters. (0x8002000E)"},
        {"uncaught script error", "null.x;", 1, "", "script.js(1) TypeError: "},
        {"thrown text", "throw 'plain';", 1, "", "uncaught exception: plain"},
        {"syntax error", "var = ;", 1, "", "SyntaxError"},
    };
    for (const ExitCase& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const mvtest::ProgramRun theRun = RunScript(theCase.script);
        EXPECT_EQ(theCase.code, theRun.exitCode);
        EXPECT_EQ(theCase.out, theRun.out);
        // An empty expected part is found in whatever text there is, so those rows leave the
        // standard error unchecked. The "(2)" in two of the rows is the script line, as the
        // failing call follows a newline.
        EXPECT_NE(std::string::npos, theRun.err.find(theCase.err)) << theRun.err;
    }
    // Nothing has written missing.js in this directory, so the host has no script to open.
    EXPECT_EQ(2, Execute({(mDir / "missing.js").string()}).exitCode);
    const mvtest::ProgramRun theBare = Execute({});
    EXPECT_EQ(2, theBare.exitCode);
    // Finding the text at position 0 means the output begins with it; the rest of the usage may
    // change freely.
    EXPECT_EQ(0u, theBare.err.find("usage: mvscript SCRIPT")) << theBare.err;
    const mvtest::ProgramRun theHelp = Execute({"--help"});  // the usage on the standard output, and success
    EXPECT_EQ(0, theHelp.exitCode);
    EXPECT_EQ(0u, theHelp.out.find("usage: mvscript SCRIPT [ARGUMENT...]\n")) << theHelp.out;
    EXPECT_EQ("", theHelp.err);
}

// Arguments count from 0, unlike the server's collection. The third is six bytes of UTF-8 but has
// length 3 in the script: one unit for the accented letter and two for the emoji. ScriptName is
// the file name without its directory.
TEST_F(MvScriptTest, ArgumentsReachTheScript) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var a = WScript.Arguments;
        WScript.Echo(a.length, a.Count(), a(0), a.Item(1), a.item(2), a(2).length, WScript.ScriptName);
    )", {"one", "two words", "\xC3\xA9\xF0\x9F\x98\x80"});
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    EXPECT_EQ("3 3 one two words \xC3\xA9\xF0\x9F\x98\x80 3 script.js\n", theRun.out);
}

// The loop makes 200 widgets and asks each for a child. Setting t to null drops the last
// reference, without which the final widget would survive the collection and raise the count.
TEST_F(MvScriptTest, ObjectsAreReleasedWhenFinalisedAndAtExit) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var keep = new ActiveXObject("MvTest.Widget"), items = keep.Items;
        var e = new Enumerator(items);
        for (var i = 0; i < 200; i++) { var t = new ActiveXObject("MvTest.Widget"); t.Child(); }
        t = null;
        Duktape.gc();
        WScript.Echo(keep.Live);
    )");
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    EXPECT_EQ("2\n", theRun.out) << "only the kept widget and its collection remain";
    // The first attach and detach come from the registration in SetUp, the second pair from the
    // script's process. The kept widget, its collection and the enumerator are still referenced
    // when the script ends, so a closing detach shows that the exit path releases them too.
    EXPECT_EQ("attach\ndetach\nattach\ndetach\n", mvtest::ReadFileBytes(mDir / "server.log"))
        << "the script's objects were released and the server let go at exit";

    const mvtest::ProgramRun theQuit = RunScript("var w = new ActiveXObject('MvTest.Widget'); var e = new Enumerator(w.Items); WScript.Quit(4);");
    EXPECT_EQ(4, theQuit.exitCode) << theQuit.err;
    // The log is appended to, so this run adds a third pair: leaving through Quit must let the
    // server go just as a normal end does.
    EXPECT_EQ("attach\ndetach\nattach\ndetach\nattach\ndetach\n", mvtest::ReadFileBytes(mDir / "server.log"));
}

// Each attempt must end in an exception the script can catch, not in a crash or a silent success.
// 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits, so it has to be
// refused.
TEST_F(MvScriptTest, BadArgumentsNeverBreakTheHost) {
    const mvtest::ProgramRun theRun = RunScript(R"(
        var w = new ActiveXObject("MvTest.Widget"), caught = 0;
        var attempts = [
            function () { w.Echo(Symbol("x")); },
            function () { w.Echo(function () {}); },
            function () { w.Echo({}); },
            function () { w.Echo([1, 2]); },
            function () { w.Echo(new Date()); },
            function () { w.Add(); },
            function () { w.Add.apply(null, new Array(40)); },
            function () { w.Add.apply(null, new Array(100000)); },
            function () { w.Items.apply; w.Items(1, 2, 3); },
            function () { w.Items("x"); },
            function () { w.Items(0); },
            function () { w.SumBytes("text"); },
            function () { w.SumBytes(null); },
            function () { w.MakeBytes(-1); },
            function () { w.MakeBytes(NaN); },
            function () { w.MakeBytes(Infinity); },
            function () { w.Cell(1); },
            function () { w.Count = {}; },
            function () { w.Count = 4294967296; },
            function () { w.Add = 1; },
            function () { new ActiveXObject(); },
            function () { new ActiveXObject("..\\CLSID"); },
            function () { new ActiveXObject(Symbol("x")); },
            function () { new ActiveXObject({ toString: function () { throw new Error("boom"); } }); },
            function () { new Enumerator(5); },
            function () { new Enumerator().atEnd.call({}); },
            function () { WScript.Arguments(-1); },
            function () { WScript.Arguments(0.5); },
            function () { WScript.Arguments("x"); },
        ];
        for (var i = 0; i < attempts.length; i++) {
            try { attempts[i](); WScript.Echo("no error at " + i); } catch (e) { caught++; }
        }
        WScript.Echo(caught, attempts.length);
        WScript.Echo(w.SumBytes(new Uint8Array(32 * 1024 * 1024)), w.Echo(new Array(100001).join("x")).length);
        WScript.Echo(w.Count, w.Name);
    )");
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    // After the failures the same widget still takes large values: 32 MiB of zero bytes sum to 0,
    // and joining 100001 empty elements gives 100000 characters. Count and Name keep their initial
    // values, so no refused assignment took effect.
    EXPECT_EQ("29 29\n0 100000\n0 widget\n", theRun.out);
}

}  // namespace
