// Colours, points and rectangles: the value objects whose texts every canvas call reads and writes.
// Run it with mvscript once the library is registered (scripts/demo.sh does both).

var color = new ActiveXObject("Morvellan6.XColor");
WScript.Echo("A new colour:", color.String);
color.Red = 100;
color.Green = 50;
color.Alpha = 75;
WScript.Echo("Red 100, green 50, alpha 75:", color.String, "RGB", color.RGB);
color.String = "#336699";
WScript.Echo("#336699 in percent:", color.Red.toFixed(2), color.Green.toFixed(2), color.Blue.toFixed(2), color.Alpha);
color.RGB = 0x0000FF;
WScript.Echo("RGB 0x0000FF:", color.String);
color.String = "pattern";
WScript.Echo("The pattern colour:", color.String);

var point = new ActiveXObject("Morvellan6.XPoint");
point.String = "120,45";
WScript.Echo("A point:", point.x, point.y);
point.x = -3;
WScript.Echo("Moved:", point.String);

var rect = new ActiveXObject("Morvellan6.XRect");
rect.String = "10,20,110,70";
WScript.Echo("A rectangle:", rect.Left, rect.Top, rect.Right, rect.Bottom, "size", rect.Width + "x" + rect.Height);
rect.BottomRight = "200,150";
WScript.Echo("Corners:", rect.TopLeft, rect.BottomRight, "text", rect.String);

// A call that fails throws an error carrying the description, the status and the source.
try {
    color.String = "not a colour";
} catch (e) {
    WScript.Echo("Failed call from", e.source, "status 0x" + (e.number >>> 0).toString(16).toUpperCase() + ":");
    WScript.Echo(e.message);
}
WScript.Echo("The colour is still", color.String);
