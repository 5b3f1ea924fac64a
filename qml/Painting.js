.pragma library
.import "Geometry.js" as Geometry
// How the progress ring and the glowing bars are drawn, and which point of
// the song a touch on the ring stands for. The canvases and the seek band
// only hand over their sizes, levels and touch points; the arithmetic lives
// here, next to the positions it works on.

// ---- the progress ring ------------------------------------------------

// Below this the played arc would be a dot under the knob.
var minArcFraction = 0.003;

var trackColour = "#5a4a22";
var playedColour = "#e3b959";
var knobColour = "#f0d488";

// How much of the song has played, 0 to 1; 0 while the length is unknown.
function playedFraction(position, duration) {
    if (!(duration > 0))
        return 0;
    return Math.max(0, Math.min(1, position / duration));
}

function trackWidth(w) {
    return Math.max(2, 0.006 * w);
}

function ringStrokeWidth(w) {
    return Math.max(2, 0.008 * w);
}

function knobRadius(w) {
    return Math.max(3, 0.014 * w);
}

// Track, played arc and knob of a w x h frame with the fraction p played.
function paintRing(ctx, w, h, p) {
    var cx = Geometry.dial.cx * w;
    var cy = Geometry.dial.cy * h;
    var r = Geometry.dialRadius(w);
    var a0 = Geometry.dial.startDeg * Math.PI / 180;
    var a = a0 - p * 2 * Math.PI;
    ctx.clearRect(0, 0, w, h);
    ctx.lineCap = "round";

    ctx.strokeStyle = trackColour;
    ctx.lineWidth = trackWidth(w);
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, 2 * Math.PI, false);
    ctx.stroke();

    if (p > minArcFraction) {
        ctx.strokeStyle = playedColour;
        ctx.lineWidth = ringStrokeWidth(w);
        ctx.beginPath();
        ctx.arc(cx, cy, r, a0, a, true);
        ctx.stroke();
    }

    ctx.fillStyle = knobColour;
    ctx.beginPath();
    ctx.arc(cx + r * Math.cos(a), cy + r * Math.sin(a), knobRadius(w), 0, 2 * Math.PI, false);
    ctx.fill();
}

// ---- seeking on the ring ------------------------------------------------

// The played fraction at the point (px, py) of a w x h frame, or -1 when
// the point is too far from the ring to mean it.
function ringFraction(px, py, w, h) {
    var dx = px - Geometry.dial.cx * w;
    var dy = py - Geometry.dial.cy * h;
    var r = Geometry.dialRadius(w);
    if (Math.abs(Math.sqrt(dx * dx + dy * dy) - r) > Geometry.dial.seekToleranceW * w)
        return -1;
    var deg = Math.atan2(dy, dx) * 180 / Math.PI;
    if (deg < 0)
        deg += 360;
    var d = (Geometry.dial.startDeg - deg) % 360;
    if (d < 0)
        d += 360;
    return d / 360;
}

// A drag that overshoots the seam would leap between the start and the end
// of the song; it stays at the end it came from instead. `previous` is the
// fraction sought last within the press, or -1 before the first.
function dragFraction(p, previous) {
    if (previous >= 0 && Math.abs(p - previous) > 0.5)
        return previous < 0.5 ? 0 : 1;
    return p;
}

// ---- the glowing bars ---------------------------------------------------

// Fainter levels draw nothing.
var minLevel = 0.03;

function barLineWidth(w) {
    return Math.max(3, w * 0.013);
}

// Brighter, greener and more opaque as the level rises.
function barStrokeStyle(v) {
    return "rgba(" + Math.round(27 + v * 228) + "," + Math.round(111 + v * 137) + ","
            + Math.round(125 + v * 99) + "," + v.toFixed(2) + ")";
}

// The rows of `bars` (x W, y H, length W, angle degrees, group, band) as
// strokes over a cleared w x h frame, each as bright as levelOf(its band).
function paintBars(ctx, w, h, bars, levelOf) {
    ctx.clearRect(0, 0, w, h);
    ctx.lineCap = "round";
    ctx.lineWidth = barLineWidth(w);
    for (var i = 0; i < bars.length; ++i) {
        var bar = bars[i];
        var v = levelOf(bar[5]);
        if (v < minLevel)
            continue;
        var a = bar[3] * Math.PI / 180;
        var hl = bar[2] * w * 0.5;
        var cx = bar[0] * w;
        var cy = bar[1] * h;
        var dx = Math.cos(a) * hl;
        var dy = Math.sin(a) * hl;
        ctx.strokeStyle = barStrokeStyle(v);
        ctx.beginPath();
        ctx.moveTo(cx - dx, cy - dy);
        ctx.lineTo(cx + dx, cy + dy);
        ctx.stroke();
    }
}

// One text for the styles the three bands would be drawn in: levels that
// give the same text give the same pixels.
function barStyles(levelOf) {
    var styles = [];
    for (var b = 0; b < 3; ++b) {
        var v = levelOf(b);
        styles.push(v < minLevel ? "" : barStrokeStyle(v));
    }
    return styles.join("|");
}
