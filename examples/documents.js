// Documents drawn by the system's own interpreter: page 3 of a PDF manual and an EPS figure, each on a
// canvas of its own, saved as PNG. Neither needs Ghostscript (it draws only when the setting APSImport
// is 0 or the interpreter refuses a document). Run it with mvscript once the library is registered:
//
//     build/release/mvscript examples/documents.js /tmp/documents-demo
//
// The documents come from examples/documents/; the pictures go to the folder given as the argument.

var folder = WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".";
var here = WScript.ScriptFullName.replace(/[^\/]*$/, "") + "documents/";

var page = new ActiveXObject("Morvellan6.Canvas");
WScript.Echo("Page 3 of manual.pdf drawn at", page.DrawFile(here + "manual.pdf", "image=3 res=150"));
page.SaveAs(folder + "/manual-3.png", "");
WScript.Echo("Saved manual-3.png,", page.Width, "x", page.Height);

var figure = new ActiveXObject("Morvellan6.Canvas");
WScript.Echo("figure.eps drawn at", figure.DrawFile(here + "figure.eps", "res=150"));
figure.SaveAs(folder + "/figure.png", "");
WScript.Echo("Saved figure.png,", figure.Width, "x", figure.Height);
