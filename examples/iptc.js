// IPTC captions and keywords: add them to a picture, embed them into a JPEG file and into JPEG bytes,
// and read them back. Run it with mvscript once the library is registered; the pictures go to the
// folder given as the first argument.
//
//     build/release/mvscript examples/iptc.js /tmp/iptc-demo

var folder = WScript.Arguments.length > 0 ? WScript.Arguments(0) : ".";

// A picture to tag: a plain canvas saved twice, so the tagged copy can be set beside the untouched one.
var canvas = new ActiveXObject("Morvellan6.Canvas");
canvas.Width = 64;
canvas.Height = 48;
canvas.Color = "#336699";
canvas.Erase();
canvas.SaveAs(folder + "/plain.jpg", "");
canvas.SaveAs(folder + "/tagged.jpg", "");

var iptc = new ActiveXObject("Morvellan6.GraphicIPTC");
iptc.Add("Caption", false).Text = "A blue square";
iptc.Add("Keyword", false).Text = "blue";
iptc.Add("Keyword", false).Text = "square";
iptc.Add("2:90", false).Text = "Oslo";
WScript.Echo("Items:", iptc.Count, "keywords:", iptc.Values("Keyword", ";"));

iptc.Embed(folder + "/tagged.jpg");
var bytes = iptc.Embed(canvas.GetAs("image/jpeg", ""));
WScript.Echo("Embedded into bytes starting", bytes[0].toString(16), bytes[1].toString(16));

// Read back from the file: every item, the record version first.
var back = new ActiveXObject("Morvellan6.GraphicIPTC");
back.SetFile(folder + "/tagged.jpg");
for (var items = new Enumerator(back); !items.atEnd(); items.moveNext()) {
    var item = items.item();
    WScript.Echo(item.Record + ":" + item.DataSet, item.Name + " =", item.Text);
}
WScript.Echo("Caption:", back.Value("caption"));
try {
    back.Item("Headline");
} catch (e) {
    WScript.Echo("No headline:", e.message.split("\n")[0]);
}
