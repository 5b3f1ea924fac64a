.pragma library
// Where everything sits on the player screen, as fractions of the picture's
// frame (W = frame width, H = frame height). The screen, the rhythm overlay and
// the artwork generator all read these numbers, so they cannot drift apart.

// The player-screen picture's size in pixels; the frame keeps its aspect.
var imageWidth = 1080;
var imageHeight = 1807;

// The dial: centre (cx W, cy H), radius radiusW * W + radiusPx pixels.
// Angles are canvas angles (clockwise from pointing right); progress runs
// anticlockwise from startDeg.
var dial = {
    cx: 0.5,
    cy: 0.4804,
    radiusW: 0.2315,
    radiusPx: 2,
    startDeg: 117.8,
    seekToleranceW: 0.09,
    seekBandTop: 0.30,
    seekBandHeight: 0.45
};

// Controls painted in the picture, with the hot spot that covers each one:
// centre (x W, y H) and a square side in W (a diameter for round ones).
var controls = {
    back:       { x: 0.077,  y: 0.050,  side: 0.10 },
    menu:       { x: 0.921,  y: 0.050,  side: 0.10 },
    previous:   { x: 0.1037, y: 0.4483, side: 0.13 },
    next:       { x: 0.8963, y: 0.4505, side: 0.13 },
    pause:      { x: 0.5,    y: 0.1793, side: 0.104 },
    volume:     { x: 0.1926, y: 0.8489, side: 0.15 },
    cycleMode:  { x: 0.5,    y: 0.8666, side: 0.15 },
    favourite:  { x: 0.8056, y: 0.8511, side: 0.15 }
};
// The transparent hot spots over the painted buttons, in stacking order:
// the control each covers (its object name is that plus "HotSpot") and its
// z. Previous and next lie in the seek band (z 4) and must win over it.
var hotSpots = [
    { control: "back",      z: 0 },
    { control: "menu",      z: 0 },
    { control: "previous",  z: 5 },
    { control: "next",      z: 5 },
    { control: "volume",    z: 0 },
    { control: "cycleMode", z: 0 },
    { control: "favourite", z: 0 }
];
// The favourite glyph sits a little above its hot spot's centre.
var favouriteGlyph = { x: 0.8056, y: 0.8451, side: 0.10 };

// The 40 trigram bars that glow with the music, in ring order from the top.
// Columns: x (W), y (H), length (W), angle (degrees), group, band
// (0 low, 1 middle, 2 high).
var bars = [
    [0.5324, 0.2355, 0.0492, 4.1, 0, 2],
    [0.5324, 0.2482, 0.0492, 4.3, 0, 2],
    [0.6847, 0.2734, 0.0501, 28.1, 0, 2],
    [0.6958, 0.2620, 0.0506, 28.2, 0, 2],
    [0.7074, 0.2510, 0.0514, 28.4, 0, 2],
    [0.7546, 0.2673, 0.0519, 35.7, 1, 2],
    [0.7431, 0.2784, 0.0511, 35.9, 1, 2],
    [0.7315, 0.2894, 0.0504, 36.1, 1, 2],
    [0.8356, 0.3486, 0.0483, 57.3, 1, 1],
    [0.8569, 0.3417, 0.0491, 57.6, 2, 1],
    [0.8829, 0.3691, 0.0483, 64.8, 2, 1],
    [0.8620, 0.3755, 0.0485, 64.9, 2, 1],
    [0.8620, 0.5802, 0.0470, 116.0, 2, 1],
    [0.8829, 0.5872, 0.0483, 116.1, 2, 1],
    [0.8569, 0.6134, 0.0491, 123.1, 3, 1],
    [0.8361, 0.6068, 0.0496, 123.4, 3, 1],
    [0.7356, 0.6688, 0.0502, 144.3, 3, 0],
    [0.7481, 0.6804, 0.0509, 144.5, 3, 0],
    [0.7023, 0.6967, 0.0496, 151.7, 4, 0],
    [0.6903, 0.6851, 0.0496, 151.9, 4, 0],
    [0.3148, 0.6848, 0.0498, 208.4, 4, 0],
    [0.3028, 0.6967, 0.0504, 208.5, 4, 0],
    [0.2565, 0.6804, 0.0509, 215.9, 4, 0],
    [0.2690, 0.6691, 0.0496, 216.0, 5, 0],
    [0.1676, 0.6071, 0.0504, 236.9, 5, 1],
    [0.1468, 0.6140, 0.0491, 237.1, 5, 1],
    [0.1213, 0.5872, 0.0478, 244.0, 5, 1],
    [0.1421, 0.5805, 0.0473, 244.2, 6, 1],
    [0.1440, 0.3758, 0.0483, 295.0, 6, 1],
    [0.1227, 0.3688, 0.0491, 295.2, 6, 1],
    [0.1491, 0.3417, 0.0496, 302.3, 6, 1],
    [0.1704, 0.3486, 0.0489, 302.6, 6, 1],
    [0.2741, 0.2900, 0.0504, 323.6, 7, 2],
    [0.2625, 0.2786, 0.0517, 323.8, 7, 2],
    [0.2509, 0.2678, 0.0519, 324.0, 7, 2],
    [0.2991, 0.2512, 0.0519, 331.4, 7, 2],
    [0.3102, 0.2620, 0.0514, 331.6, 8, 2],
    [0.3208, 0.2737, 0.0506, 331.6, 8, 2],
    [0.4727, 0.2482, 0.0501, 355.3, 8, 2],
    [0.4727, 0.2355, 0.0501, 355.6, 8, 2]
];

// Dial radius in pixels for a frame w pixels wide.
function dialRadius(w) {
    return dial.radiusW * w + dial.radiusPx;
}

// Whole-pixel box {x, y, width, height} around the points (x, y) each
// widened by its own reach, so that a canvas covers exactly what is drawn.
function boxAround(points) {
    var left = Infinity, top = Infinity, right = -Infinity, bottom = -Infinity;
    for (var i = 0; i < points.length; ++i) {
        var p = points[i];
        left = Math.min(left, p.x - p.reach);
        top = Math.min(top, p.y - p.reach);
        right = Math.max(right, p.x + p.reach);
        bottom = Math.max(bottom, p.y + p.reach);
    }
    var x = Math.floor(left), y = Math.floor(top);
    return { x: x, y: y, width: Math.ceil(right) - x, height: Math.ceil(bottom) - y };
}

// What the progress ring can cover in a w x h frame: the ring, its stroke
// and the knob, with a pixel for antialiasing.
function ringBox(w, h, strokeWidth, knobRadius) {
    return boxAround([{ x: dial.cx * w, y: dial.cy * h,
                        reach: dialRadius(w) + Math.max(strokeWidth / 2, knobRadius) + 1 }]);
}

// What the glowing bars can cover in a w x h frame with strokes lineWidth
// wide and round caps.
function barsBox(w, h, lineWidth) {
    var points = [];
    for (var i = 0; i < bars.length; ++i)
        points.push({ x: bars[i][0] * w, y: bars[i][1] * h, reach: bars[i][2] * w / 2 + lineWidth / 2 + 1 });
    return boxAround(points);
}
