// A canvas: set it up, erase and invert it, read a pixel back, and save it in every format the
// library writes, as files and as bytes. Run it with mvscript once the library is registered
// (scripts/demo.sh does both); the files go to the folder given as the first argument.
//
//     build/release/mvscript examples/canvas.js /tmp/canvas-demo

var folder = WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".";

var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.Width = 160;
canvas.Height = 100;
canvas.Color = "#336699";
canvas.Erase();
WScript.Echo("Erased:", canvas.GetColor("10,10"));
canvas.Invert();
WScript.Echo("Inverted:", canvas.GetColor("10,10"));

// A second canvas drawn into the first one's middle.
var badge = new ActiveXObject("Morvellan6.Canvas");
badge.Width = 40;
badge.Height = 20;
badge.Color = "#FFCC00";
badge.Erase();
WScript.Echo("Badge placed at", canvas.DrawCanvas(badge.Image, "rect=60,40,100,60"));

var formats = ["canvas.png", "canvas.jpg", "canvas.tif", "canvas.gif", "canvas.eps", "canvas.fpx", "canvas.swf"];
for (var i = 0; i < formats.length; ++i) {
    canvas.SaveAs(folder + "/" + formats[i], "");
    WScript.Echo("Saved", formats[i]);
}
var png = canvas.GetAs("image/png", "");
WScript.Echo("PNG bytes start", png[0].toString(16), String.fromCharCode(png[1], png[2], png[3]));
var jpeg = canvas.GetAs("image/jpeg", "quality=high");
WScript.Echo("JPEG bytes start", jpeg[0].toString(16), jpeg[1].toString(16));

// A save that cannot be made fails and leaves nothing behind.
try {
    canvas.SaveAs(folder + "/no/such/folder/canvas.tif", "");
} catch (e) {
    WScript.Echo("Failed save:", e.message.split("\n")[0]);
}
