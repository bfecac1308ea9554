// Draws pages of a document through Canvas.DrawFile at 150 dpi, one canvas a page, saved as PNG:
//     mvscript drawpages.js FILE FIRST LAST OUTPREFIX [PASSWORD]
// writes OUTPREFIX-N.png for pages FIRST to LAST. A page that fails is reported and the rest go on;
// the exit status is 1 when any failed.
var args = WScript.Arguments;
var file = args(0), first = parseInt(args(1)), last = parseInt(args(2)), prefix = args(3);
var extra = args.length > 4 ? " password=\"" + args(4) + "\"" : "";
var failed = false;
for (var page = first; page <= last; ++page) {
    var canvas = new ActiveXObject("Morvellan6.Canvas");
    try {
        canvas.DrawFile(file, "image=" + page + " res=150" + extra);
        canvas.SaveAs(prefix + "-" + page + ".png", "");
    } catch (e) {
        WScript.Echo("page " + page + ": " + e.message);
        failed = true;
    }
}
if (failed) throw new Error("some pages failed");
