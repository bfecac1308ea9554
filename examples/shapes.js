// Shapes and text on a canvas: pens, brushes, fonts, alignment, text along a curve, an anti-aliased
// OpenGL shape, a selection that confines drawing, and a reduction to 16 colours.
//   mvscript examples/shapes.js FOLDER     (writes FOLDER/shapes.png and FOLDER/shapes.gif)
var folder = WScript.Arguments(0);
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.Color = "#FFFFFF";
canvas.Width = 320;
canvas.Height = 200;
canvas.Erase();

canvas.PenColor = "#000000";
canvas.DrawShape("rectangle", "rect=10,10,100,70 paintcolor=#FF0000 pensize=3");
canvas.DrawShape("oval", "rect=110,10,200,70 paintcolor=#00C000");
canvas.DrawShape("roundrect", "rect=210,10,310,70 cornersize=30,20 paintcolor=#FFFF00 pencolor=#0000FF pensize=2");
canvas.DrawShape("polygon", "points=10,150,55,80,100,150 paintcolor=#0000FF pensize=0");
canvas.DrawShape("line", "points=110,80,150,150,190,80 pencolor=#C00000 pensize=4 op=draw");
canvas.DrawShape("oval", "rect=210,80,310,150 paintcolor=#8000FF op=paint opengl=true");

canvas.TextFont = "DejaVu Serif";
canvas.TextSize = 14;
WScript.Echo("Title drawn at", canvas.DrawText("Shapes and text", "rect=0,150,320,180 halign=middle textstyle=bold"));
WScript.Echo("Area of a wrapped line:", canvas.TextArea("the quick brown fox jumps over the lazy dog", "rect=0,0,160,200", 0, 0, 0));
canvas.DrawText("along a curve", "points=10,196,160,176,310,196 textsize=9 valign=top textcolor=#0000FF");

canvas.Select("color", "keycolor=#FF0000 tolerance=5");
WScript.Echo("Selected", canvas.GetInfo("selectionrect"));
canvas.DrawShape("rect", "rect=0,0,320,200 paintcolor=#FF8000 pensize=0 op=paint mode=transparent");
canvas.Select("all", "");

canvas.SaveAs(folder + "/shapes.png", "");
canvas.ReduceColors("adaptive", 16, true);
WScript.Echo("Palette bytes:", canvas.GetInfo("palette").length);
canvas.SaveAs(folder + "/shapes.gif", "");
