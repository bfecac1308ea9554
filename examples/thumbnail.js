// The main job: draw a picture file onto a canvas at a width of 400 pixels (the height follows its
// aspect ratio) and save the canvas as a JPEG thumbnail, then draw the same bytes given as data with a
// placement. Run it with mvscript once the library is registered (scripts/demo.sh does both):
//
//     build/release/mvscript examples/thumbnail.js <folder> [picture]
//
// The picture defaults to <folder>/photo.jpg (scripts/demo.sh makes one); the files go to <folder>.

var folder = WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".";
var picture = WScript.Arguments.length > 1 ? WScript.Arguments(1) : folder + "/photo.jpg";

var canvas = new ActiveXObject("Morvellan6.Canvas");
WScript.Echo("Drawn at", canvas.DrawFile(picture, "width=400"));
WScript.Echo("Thumbnail", canvas.Width, "x", canvas.Height);
canvas.SaveAs(folder + "/thumbnail.jpg", "quality=high");
WScript.Echo("Saved thumbnail.jpg");

// The thumbnail's bytes, drawn turned a quarter into the middle of a framed card.
var card = new ActiveXObject("Morvellan6.Canvas");
card.Width = 400;
card.Height = 400;
card.Color = "#203040";
card.Erase();
var bytes = canvas.GetAs("image/jpeg", "");
WScript.Echo("Placed at", card.DrawData(bytes, "jpg", "rect=50,50,350,350 rotate=90"));
card.SaveAs(folder + "/card.png", "");
WScript.Echo("Saved card.png");

// A file that is no picture leaves the canvas as it was.
try {
    card.DrawFile(folder + "/thumbnail.missing", "");
} catch (e) {
    WScript.Echo("Failed draw:", e.message.split("\n")[0]);
}
