// The authors' notes on the operator classes (see class_notes.h). Bitmap positions and
// sizes called relative are in 256ths of the picture: 0 is the left (top) edge, 128 the
// middle, 256 the right (bottom) edge, whatever the bitmap's size in pixels.
#include "project/class_notes.h"

namespace halvik {

namespace {

// ---- Float values ----

constexpr ParameterNote kFloatOperator[] = {
    {"value", "the value it gives (any float); with an input, the input's value instead"},
};
// The index counts from 0, so the example in kNotes with index 1 and the inputs 1 and 2 gives 2.
// The note says nothing of an index outside the inputs, so a text that mentions one has to be
// checked against the operator first. kSwitch2D below describes the same choice for pictures and
// should stay worded alike.
constexpr ParameterNote kSwitchFloat[] = {
    {"index", "which input's value to pass on, 0 for the first"},
};
// The frequency is an angular one, so the period is 2 pi / frequency: 6.283 / 3.1415 gives 2 s and
// 6.283 / 6.283 gives 1 s, the two cases in the text. With the example's amplitude 0.5 and offset
// 1 the value runs from 0.5 to 1.5 and is 1 at input 0, since sin(0) is 0. A frequency given in
// turns per second would be wrong by a factor of about 6.28.
constexpr ParameterNote kSinus[] = {
    {"amplitude",
     "scales the wave: the value swings from offset - amplitude to offset + amplitude"},
    {"frequency",
     "radians per unit of the input: 3.1415 makes one swing up and down every 2 s of a "
     "LocalTime input; 6.283 one per second"},
    {"offset",
     "added to the wave: the value it swings around; also the value given without exactly one "
     "input"},
};
// Persistence is a whole-number fraction of 255, not of 256 or 1: 128 / 255 is about 0.502, so
// three octaves weigh about 1, 0.502 and 0.252. The mapping from noise to output is described by
// its two ends; a noise of 0 lies midway between them, which for the example's low 0 and high 1 is
// 0.5. Swapping low and high turns the curve upside down.
constexpr ParameterNote kPerlinNoise1D[] = {
    {"persistence", "amplitude of each octave relative to the one before, in 255ths (128 halves)"},
    {"octaves", "how many octaves of noise are summed (1 is smooth, more adds finer wobble)"},
    {"seed", "picks another noise pattern"},
    {"speed", "multiplies the input before sampling: higher wobbles faster"},
    {"low", "the value given for the noise's lowest point (-1)"},
    {"high", "the value given for the noise's highest point (+1)"},
};

constexpr ParameterNote kFloatAdd[] = {
    {"offset", "added to the sum of the inputs (any float); the value given without inputs"},
};
// An empty product counts as 1, which is why the factor alone comes out when nothing is connected,
// where FloatAdd's empty sum leaves its offset. Factor 0.5 with inputs 3 and 4 gives 6. In the
// example one input is the time itself, so the wave is multiplied by 0.5 x t: at 2 s it has its
// full swing, at 4 s twice that.
constexpr ParameterNote kFloatMultiply[] = {
    {"factor", "multiplies the product of the inputs (any float); the value given without inputs"},
};
// The blend follows first + (second - first) x amount and the amount is not limited: from 2
// towards 4, an amount of 0.5 gives 3 and 1.5 gives 5. The example animates the amount from 0 to 1
// over four seconds, so at 2 s the result is the mean of the wave and the steady 2. To stop at the
// ends, the amount has to be kept within 0 to 1 by the author.
constexpr ParameterNote kFloatMix[] = {
    {"amount",
     "how far from the first input towards the second: 0 gives the first, 1 the second, 0.5 "
     "halfway; below 0 or above 1 goes on beyond them"},
};
// The remark on crossed limits fixes the order of the two steps: the low limit first, the high
// limit last. With low 3 and high 1, an input of 0 is raised to 3 and then cut to 1, and so is any
// other input. The text would become wrong if the operator took the limits in the other order.
constexpr ParameterNote kFloatClamp[] = {
    {"low", "the smallest value passed on"},
    {"high", "the largest value passed on (when low is above high, high wins)"},
};
// Both ranges are pairs whose values correspond by position. With the example's from [-1, 1] and
// to [0.5, 2], an input of 0 is halfway and gives 0.5 + 0.5 x 1.5 = 1.25. An input of 3 is twice
// the range's width past its start and gives 3.5 with clamp off, but 2 with clamp on.
constexpr ParameterNote kFloatRemap[] = {
    {"from", "the input's range [from, to]: its first value maps to to's first"},
    {"to", "the output range: an input at from's second value gives to's second"},
    {"clamp", "on: the output stays within the output range; off: it goes on beyond"},
};
// Spacing and offset use different units: every counts in the chosen unit, offset in beats even
// when the unit is a bar. At 120 bpm in 4/4 a beat lasts 0.5 s and a bar 2 s. The example's kick
// jumps from 1 to 1.4 with decay 0.15, so 0.15 s after the beat it stands at 1 + 0.4 x 0.368,
// about 1.147, and by the next beat it is back to about 1.014. A beatsPerMinute of 0 is a marker
// for the project's tempo, not a tempo.
constexpr ParameterNote kBeatPulse[] = {
    {"every", "the pulses' spacing in units (1: every beat or bar; 0.5: twice as often)"},
    {"unit", "beat or bar of the tempo (a bar is the tempo's beats per bar)"},
    {"decay", "seconds for a pulse to fall to a third (1/e) of its jump; 0: it lasts no time"},
    {"offset", "beats from the input's time 0 to the first pulse (0.5 puts them on the off-beats)"},
    {"low", "the value between pulses, and before the first"},
    {"high", "the value at the moment of a pulse"},
    {"beatsPerMinute",
     "a tempo of its own; 0 takes the project's (tempo: in the project, else 120 in 4/4)"},
};

// ---- Bitmaps ----

constexpr ParameterNote kCanvas[] = {
    {"size", "width and height in pixels"},
    {"colour", "the fill colour, red, green, blue, alpha, 0 to 255 each"},
};
// Start and end are in 256ths, so the same numbers suit a bitmap of any size. The example's start
// [0, 128] and end [256, 128] lie on the left and right edge at mid height, which gives a ramp
// from left to right with upright lines of equal colour; the backdrop example of FittedLayer2D
// goes from [0, 0] to [0, 256] and so runs from top to bottom. The exponents sit around 128 as the
// neutral value, not around 1.
constexpr ParameterNote kGradient[] = {
    {"mode",
     "what is drawn beyond the start and end points (clip: transparent; symmetric: end "
     "colour at both ends, start colour in the middle; extend: the end colours go on; "
     "mirroredRepeat: the ramp repeats back and forth)"},
    {"start", "the start point, relative (256ths of the picture: [128, 128] is the centre)"},
    {"end", "the end point, relative; lines of equal colour stand square to start-end"},
    {"startColour", "the colour at the start point"},
    {"exponents",
     "the ramp's curve per channel R, G, B, A: 128 is straight, lower bends towards the end "
     "colour, higher (steeply) towards the start colour"},
    {"endColour", "the colour at the end point"},
};
// The centre is relative but the radius is in pixels, so the look depends on the bitmap's size. A
// radius of 100 about the middle reaches 100 / 128, about 78 % of the way to the edge, on a
// 256-pixel bitmap, and about 39 % on a 512-pixel one. The text says so in brackets because the
// neighbouring bitmap operators measure both in 256ths.
constexpr ParameterNote kRadial[] = {
    {"mode",
     "what is drawn inside and outside the circle (clip: the ramp inside, transparent "
     "outside; ring: transparent inside, a ring of the ramp outside; extend: the ramp "
     "inside, the outer colour outside; mirroredRepeat: rings repeating outward)"},
    {"centre", "the centre, relative (256ths of the picture)"},
    {"radius", "the radius in pixels (not relative)"},
    {"innerColour", "the colour at the centre"},
    {"exponents", "the ramp's curve per channel, as Gradient's"},
    {"outerColour", "the colour at the radius"},
};
// The extent is one 256th larger than the number given, which matters when rectangles should meet
// or be centred. The example's position 64 with size 127 covers 128 / 256, from 64 to 192, and is
// therefore exactly centred; a size of 128 would reach 193. For the full picture from position 0,
// 255 is enough.
constexpr ParameterNote kRect[] = {
    {"position", "the top-left corner, relative (256ths of the picture)"},
    {"size", "the extent, relative; the rectangle covers size + 1 256ths (128 covers 129/256)"},
    {"colour", "the fill colour; its alpha is the coverage over the input"},
};
// The divisor 192 comes from the two scalings together: a point is 4/3 pixel, and the size is
// given per 256 pixels of height, so size x 4/3 x height / 256 is size x height / 192. For 73 on
// 384 pixels that is 146, for 48 on 256 pixels it is 64, and the title in FittedLayer2D's example,
// 160 on 128 pixels, has an em of about 107. The style numbers are the TextStyle flags of
// text_rasterizer.h, so bold and underline together are 5.
constexpr ParameterNote kText[] = {
    {"position", "the top-left corner of the text, relative (256ths of the picture)"},
    {"colour", "the text colour and opacity"},
    {"size",
     "the em size in points (of 4/3 pixel each) per 256 pixels of the bitmap's height: the em "
     "is size x height / 192 pixels (size 73 on a 384-pixel bitmap: a 146-pixel em; 48 on "
     "256 pixels: 64)"},
    {"font", "the font family, found through fontconfig (\"Arial\" finds Liberation Sans)"},
    {"style", "flags added up: 1 bold, 2 italic, 4 underline, 8 strikeout (0 regular)"},
    {"renderingHint", "how glyphs are smoothed (antialias is usual)"},
    {"text", "the characters drawn, on one line"},
};
// The zoom is an exponent, not a percentage: a step of 51.2 doubles the picture. At 256 the
// formula gives (0.5 - 1) x 10 + 5 = 0, so 2 to the power 0 is size 1; at 0 it gives -5, which is
// 1/32, and at 512 it gives 5, which is 32. The example's 300 comes to about 1.81 times. Its
// rotation of 32 is 32 / 255 of a turn, about 45 degrees.
constexpr ParameterNote kTransform2D[] = {
    {"translation", "shifts the picture, relative (256ths of the picture; 256 is a whole width)"},
    {"rotation", "the turn in 255ths of a full turn (64 is about a quarter turn)"},
    {"zoom",
     "per axis: 256 keeps the size, lower shrinks and repeats the picture (0 is 1/32 of the "
     "size), higher magnifies (512 is 32 times): the picture is 2 to the power "
     "((zoom/512 - 1) x 10 + 5) times its size"},
    {"centre", "the point turned and scaled about, relative"},
};
// Unlike the positions of the drawing operators, this size is in real pixels, so it fixes the
// resolution for the operators that take this one as input. The example brings a picture to 32 x
// 32. The filter matters where the two sizes differ: nearest keeps hard pixel edges, linear mixes
// neighbours. The text mentions other filter values since they do no resampling at all.
constexpr ParameterNote kImageSize[] = {
    {"size", "the result's width and height in pixels"},
    {"filter",
     "how the input is sampled: nearest or linear (other values leave the pixels as "
     "they were)"},
};
// The function and the rule are separate choices: the first forms a channel's value, the second
// says which channels get it and how alpha comes out. The clamp decides what an overflow does:
// adding 200 and 100 gives 300, kept as 255 when clamping and as 300 - 256 = 44 when wrapping. The
// two compare colours matter for the compare function alone, with equal base and layer falling
// under the second. The offset is in pixels, in contrast to Transform2D's translation.
constexpr ParameterNote kMerge[] = {
    {"blendFunction",
     "how a layer's channel combines with the base's (normal, multiply, screen, overlay, dodge, "
     "add, subtract, and, or, xor, modulo, minimum, maximum, difference, compare)"},
    {"alphaRule",
     "which channels the function forms and where the alpha comes from (over: the layer over "
     "the base by its alpha; alphaOnly; allChannels; productAlpha; overKeepAlpha; layerAlpha; "
     "redMask: the layer's red masks the base's alpha)"},
    {"clamp", "non-zero: results are clamped to 0-255; 0: they wrap (low 8 bits)"},
    {"compareColour1", "compare: the channel taken where the base is brighter than the layer"},
    {"compareColour2", "compare: the channel taken elsewhere"},
    {"offset", "shifts each layer from the centred position, in pixels (not relative)"},
};
// The names and the scale of persistence follow kPerlinNoise1D, but the ends are colours instead
// of numbers. The entry for the parameter called unused is there so that someone who meets it in a
// project learns that it changes nothing; it should not be dropped as long as the operator has it.
// Tiling is switched on by exactly 1, so other non-zero numbers do not count as on, unlike the
// flags described as non-zero elsewhere in this table.
constexpr ParameterNote kPerlinNoise[] = {
    {"persistence", "amplitude of each octave relative to the one before, in 255ths"},
    {"unused", "stored, no effect"},
    {"octaves", "how many octaves are summed (more adds finer detail)"},
    {"seed", "picks another noise pattern"},
    {"tileable", "1: the picture tiles seamlessly; other values: plain"},
    {"lowColour", "the colour of the lowest noise value"},
    {"highColour", "the colour of the highest noise value"},
};
// Index 1 in the example picks the second input, the Gradient, since counting starts at 0 as in
// kSwitchFloat. SceneExtract uses the same counting but picks among the inputs of the operator
// below it, not among its own.
constexpr ParameterNote kSwitch2D[] = {
    {"index", "which input to pass through, 0 for the first"},
};

// ---- Render ----

constexpr ParameterNote kBitmapToRender[] = {
    {"textureFilter", "how the texture is sampled without mipmaps: nearest or linear"},
    {"buildMipmaps", "non-zero: mipmaps are built, and mipmapFilter applies"},
    {"mipmapFilter", "how the texture is sampled with mipmaps (nearestMipmapLinear, ...)"},
};
// A target takes effect through the order of the tracks, which the example in kNotes shows:
// offscreen is bound first, view draws into it, window is bound next, and picture then draws the
// offscreen texture into the window. Putting the window track before view would leave the
// offscreen texture without the scene. The width, height, sample count and filter describe the
// texture and so concern the offscreen mode.
constexpr ParameterNote kRenderTarget[] = {
    {"mode",
     "window: the clips after it draw into the window; offscreen: into a texture of "
     "its own, which effects and Layer2D can read"},
    {"targetWidth", "the offscreen texture's width in pixels"},
    {"targetHeight", "the offscreen texture's height in pixels"},
    {"sampleCount",
     "samples per pixel of the offscreen texture (0: single-sampled); usually a "
     "link to the settings' samples operator"},
    {"linearTextures", "non-zero: a multisampled target's textures filter linearly; 0: nearest"},
};
// Positions are in the target's own -1 to 1 span, so a move of 1 is half its width or height and a
// scale of 1 fills it whatever the picture's shape. The pivot has its sign turned round: [0.5, 0]
// turns the layer about x = -0.5. With the example's srcAlpha and one, the layer times its alpha
// is added to what is below, which brightens; oneMinusSrcAlpha as the second factor would cover it
// instead.
constexpr ParameterNote kLayer2D[] = {
    {"layerPosition", "moves the layer; the target spans -1 to 1 each way (1 is half a width)"},
    {"pivot", "the layer turns about minus this point, in the same units"},
    {"scale", "x and y scale; 1 fills the target"},
    {"rotation", "the turn in degrees, anticlockwise"},
    {"alpha", "the layer's opacity, 0 to 1"},
    {"sourceBlend", "the GL blend factor for the layer (srcAlpha, one, ...)"},
    {"destinationBlend", "the GL blend factor for what is below (oneMinusSrcAlpha, one, ...)"},
};

// Take the example's 512 x 128 title in a frame of 1600 x 900: fit gives 1600 x 400, and the
// extent of 0.8 makes it 1280 x 320; fill would need 3600 x 900 and lose both sides. In pixels
// mode a 0 is a request to follow the image's shape, so the badge's [96, 0] on a square picture is
// 96 x 96. Extent belongs to fit and fill, size to pixels. Layer2D, by contrast, stretches to the
// target's shape.
constexpr ParameterNote kFittedLayer2D[] = {
    {"fit",
     "fit: the largest box of the image's shape inside the frame (bars where it does not "
     "reach); fill: the smallest that covers the frame (the image cut at two edges); pixels: "
     "a size in pixels of the frame"},
    {"extent", "fit and fill: the share of the frame the box reaches, 1 the whole frame"},
    {"size",
     "pixels: width and height in pixels of the frame; one left 0 follows the image's shape, "
     "both 0 take the image's own height"},
    {"align",
     "where the box sits: -1 against the left or bottom edge, 0 in the middle, 1 against the "
     "right or top edge (beyond them it leaves the frame)"},
    {"rotation",
     "the turn in degrees, anticlockwise, as the viewer sees it (a square stays square)"},
    {"alpha", "the layer's opacity, 0 to 1"},
    {"sourceBlend", "the GL blend factor for the layer (srcAlpha, one, ...)"},
    {"destinationBlend", "the GL blend factor for what is below (oneMinusSrcAlpha, one, ...)"},
};
// Weights that add up to 1 keep the brightness of a grey pixel: 0.3 + 0.59 + 0.11 = 1. An orange
// of red 1, green 0.5 and blue 0 becomes 0.3 + 0.295 = 0.595 in all three colour channels when the
// same row is used for mulR, mulG and mulB. The fourth weight reads alpha, so a value there lets
// the opacity tint the colour. The constant is added after the sum and before the result is
// limited.
constexpr ParameterNote kChannelMixer[] = {
    {"mulR",
     "the output red as weights of the input's red, green, blue and alpha (channels run 0 to "
     "1): [1, 0, 0, 0] keeps red; [0.3, 0.59, 0.11, 0] in mulR, mulG and mulB makes the "
     "picture grey"},
    {"mulG", "the output green as weights of the input's red, green, blue and alpha"},
    {"mulB", "the output blue as weights of the input's red, green, blue and alpha"},
    {"mulA", "the output alpha as weights of the input's red, green, blue and alpha"},
    {"add",
     "added to the output red, green, blue and alpha (1 is full); results are kept to 0 to 1"},
};
// The order, multiply and then add, is what makes the mid-grey recipe work. With factor 2 and
// offset -0.5 a channel of 0.5 stays 2 x 0.5 - 0.5 = 0.5, while 0.25 falls to 0 and 0.75 rises to
// 1. Anything further out is cut off there. The example gives alpha a factor of 1 and an offset of
// 0, since the same recipe would otherwise change the opacity too.
constexpr ParameterNote kContrast[] = {
    {"factor",
     "multiplies the red, green, blue and alpha (channels run 0 to 1): 2 doubles the contrast "
     "about black, 1 keeps the channel"},
    {"offset",
     "then added to each channel (1 is full; -0.5 with a factor of 2 doubles the contrast "
     "about mid grey); results are kept to 0 to 1"},
};
// The mix is linear in distance on both sides of the focus. With the example's focusDistance 6 and
// focusRange 3, a surface 6 units away is sharp, one at 7.5 or 4.5 is half blurred, and one at 9
// or 3 and beyond is fully blurred. The nearFar pair has to repeat the camera's planes, [1, 100]
// in the example for nearPlane 1 and farPlane 100; other numbers turn the stored depth into wrong
// distances and shift the focus.
constexpr ParameterNote kDepthOfField[] = {
    {"focusDistance", "the distance from the eye that stays sharp, in scene units"},
    {"focusRange",
     "how far in front of or behind the focus the picture is fully blurred, in scene units; "
     "in between, sharp and blurred mix in proportion"},
    {"nearFar",
     "the near and far planes the sharp input's camera drew with (its nearPlane and farPlane), "
     "to turn the depth back into distances"},
};
// The radius is a share of the picture, not a number of pixels, so the edges look alike at any
// resolution. The example's 0.5 is 0.005 of the width, about 1.3 pixels on a 256-pixel texture.
// Across and down are measured separately, so on a picture that is wider than high the sideways
// step is longer in pixels than the upright one.
constexpr ParameterNote kDetectEdgesSobel[] = {
    {"intensity", "multiplies the edge strength: higher makes faint edges brighter"},
    {"radius",
     "how far apart the compared pixels are, in hundredths of the picture (1 is a hundredth of "
     "the width across, of the height down)"},
};
// Two facts need the arithmetic: the glow acts in both passes, so 1.5 becomes 1.5 x 1.5 = 2.25 and
// the example's 1.2 becomes 1.44; and the reach is 9 / stepDivisor, 4.5 % at 200 and 2.25 % at the
// example's 400. The divisor works inversely, larger is narrower. With widely spaced samples the
// blur can show stripes, which is what fxGaussianBlur's text offers to avoid.
constexpr ParameterNote kPS2Blur[] = {
    {"glowFactor",
     "multiplies the brightness in each of the two passes, so the result by its square "
     "(1 keeps it, 1.5 brightens 2.25 times)"},
    {"stepDivisor",
     "the samples are 1 / stepDivisor of the picture apart, 9 each way: 200 reaches 4.5 % of "
     "the picture each way, smaller values blur wider (keep it positive)"},
};
// The radius is three standard deviations, so the example's 24 means a deviation of 8 pixels. As
// it counts pixels of the input, the same radius reaches further across a smaller picture: 24 is
// about 9 % of 256 pixels but 19 % of 128. The glow is applied once, not in each pass as with
// fxPS2Blur, so 1.5 brightens by 1.5 here and by 2.25 there.
constexpr ParameterNote kGaussianBlur[] = {
    {"radius",
     "how far the blur reaches, in pixels of its input (three standard deviations); every "
     "pixel out to it is sampled, so a wide glow stays smooth (0 copies the image; at most "
     "128)"},
    {"glow", "multiplies the result once (1 keeps the brightness, 1.5 brightens a glow)"},
};
// Both pairs hold a factor for the map and a constant: distance [2, 0.5] at a red of 0.5 moves 2 x
// 0.5 + 0.5 = 1.5 hundredths of the picture. The example's angle of [6.283, 0] lets green from 0
// to 1 sweep one full turn. With distance [2, 0] a map pixel without red leaves its place unmoved
// whatever its green says. Auxiliary is listed because projects can hold it, though it does
// nothing.
constexpr ParameterNote kDisplace2D[] = {
    {"distance",
     "x: how far per unit of the map's red (0 to 1), y: a distance added to it; both in "
     "hundredths of the picture"},
    {"angle",
     "x: the direction's turn per unit of the map's green, y: a turn added to it; both in "
     "radians (0 points along the picture's vertical axis)"},
    {"auxiliary", "stored, no effect"},
    {"clampInputs",
     "non-zero: reads beyond the edges do not wrap round (they give the edge, darkened); "
     "0: both pictures repeat beyond their edges"},
};
// The four components stand for red, green, blue and alpha in both parameters, so component 2 of
// one belongs to component 2 of the other. A map value of 1 with the example's scale 0.05 shifts
// by (1 - 0.5) x 0.05 = 0.025 picture widths, 10 pixels on a 400-pixel picture, and a value of 0
// shifts as far the other way. Different columns for the three colours are what pulls them apart.
constexpr ParameterNote kDistortRGB[] = {
    {"samplePositions",
     "for red, green, blue and alpha: the column of the map, 0 (left) to 1 (right), whose "
     "values shift that channel, row by row"},
    {"channelScales",
     "for red, green, blue and alpha: the shift in picture widths per unit of the map's value "
     "away from 0.5 (mid grey shifts nothing); 0 leaves the channel in place"},
};
// The size is in pixels and both numbers are independent, so the picture is stretched when their
// ratio differs from the input's. Placed before a blur it lowers the cost, but it also changes the
// reach of fxGaussianBlur, whose radius counts the pixels of this smaller result.
constexpr ParameterNote kResize[] = {
    {"resizeWidth", "the result's width in pixels (at least 1)"},
    {"resizeHeight", "the result's height in pixels (at least 1)"},
};
// The text is the contract between an author's shader and what the engine puts around it: the
// names in it have to match the ones the engine declares, and a declaration repeated by the author
// would clash. Inputs count from 0 here, input0 being the first. Colours arrive scaled, so the
// example's colour0 of [255, 150, 60, 255] reads as about (1, 0.59, 0.24, 1). The size [0, 0]
// falls back to the first input's size and, without an input, to the window's.
constexpr ParameterNote kShaderEffect[] = {
    {"source",
     "the fragment shader's GLSL: a `void main()` that writes `fragColor` (red, green, blue, "
     "alpha, 0 to 1), reading `uv` (0 to 1 across the result), `input0` to `input3` (the "
     "inputs, with `texture(input0, uv)`; a missing one reads black), `inputSize0` to "
     "`inputSize3` and `resolution` (sizes in pixels), `time` (seconds) and the values below; "
     "no `#version`, precision or declarations of these: the engine adds them for the GL it "
     "runs on. Best written as a block (`source: |` and the lines below it) or kept in a file "
     "of its own with `sourceFile: NAME.frag` (beside the project file, watched by --watch). "
     "A shader that does not compile stops the project loading, with the driver's message at "
     "the shader's line and column in the project (or shader) file"},
    {"size",
     "the result's width and height in pixels; [0, 0] takes the first input's size, or the "
     "window's when there is no input"},
    {"param0", "a value the shader reads as `param0` (animate it with a curve or a link)"},
    {"param1", "read as `param1`"},
    {"param2", "read as `param2`"},
    {"param3", "read as `param3`"},
    {"vector0", "four values the shader reads as the vec4 `vector0`"},
    {"vector1", "read as the vec4 `vector1`"},
    {"colour0",
     "a colour the shader reads as the vec4 `colour0`, each channel 0 to 255 given as 0 to 1"},
    {"colour1", "read as the vec4 `colour1`"},
};

// ---- Scenes ----

constexpr ParameterNote kSetTexture[] = {
    {"uvSet", "which texture-coordinate set of the meshes is used, 0 for the first"},
};
// These are the colours of the fixed GL lighting, which explains the upper limit of 128 for
// shininess; LitMaterial has a formula of its own and takes larger exponents. The alpha of diffuse
// is visible as transparency when blending is on and the factors use it, as srcAlpha and
// oneMinusSrcAlpha in the example do: an alpha of 128 then mixes the object and its background
// about half and half.
constexpr ParameterNote kMaterial[] = {
    {"ambient", "the colour lit by ambient light"},
    {"diffuse", "the colour lit by the lights; its alpha is the object's opacity"},
    {"specular", "the colour of highlights"},
    {"emission", "the colour the object gives without light"},
    {"shininess", "the highlights' exponent (GL 0-128): higher is a smaller, sharper highlight"},
    {"blendSource", "the GL blend factor for the object (srcAlpha, one, ...)"},
    {"blendDestination", "the GL blend factor for what is behind (oneMinusSrcAlpha, one, ...)"},
    {"blending", "non-zero: blending is on"},
};
// The normal map is called input 2 counting from 1, while connections count from 0, so the example
// joins bumps to bumpy at position 1. Vertex colours are a choice because they multiply: on a
// generated shape, whose colours are black, the value 1 would leave no ambient or diffuse light at
// all. The example therefore sets it on the stored triangle with its three coloured corners and
// not on the torus.
constexpr ParameterNote kLitMaterial[] = {
    {"ambient", "the colour lit by the lights' and the scene's ambient light"},
    {"diffuse", "the colour lit by the lights, per pixel; its alpha is the object's opacity"},
    {"specular", "the colour of highlights"},
    {"emission", "the colour the object gives without light"},
    {"shininess",
     "the highlights' exponent (Blinn-Phong, 1 to a few hundred): higher is a smaller, sharper "
     "highlight"},
    {"vertexColours",
     "1: ambient, diffuse and opacity are multiplied by the meshes' vertex colours (an OBJ's "
     "colours, lit); 0: the colours above alone (generated shapes have black vertex colours)"},
    {"normalStrength",
     "how far the normal map (input 2, a render operator holding a tangent-space normal map: "
     "mid blue is flat) bends the surface: 0 not at all, 1 as the map says, more exaggerates"},
    {"blendSource", "the GL blend factor for the object (srcAlpha, one, ...)"},
    {"blendDestination", "the GL blend factor for what is behind (oneMinusSrcAlpha, one, ...)"},
    {"blending", "non-zero: blending is on"},
};
// The scene itself takes the first input, so the shader's input0 to input2 are inputs 2 to 4, one
// further on than in fxShader, where input0 is the first input. The lighting functions are
// provided by the engine and work on eye-space values, so a normal has to be in that space before
// it is passed in; surfaceNormal() gives one. In the example the light's red is cut to four steps:
// 0.6 becomes floor(2.4) / 4 = 0.5.
constexpr ParameterNote kShaderMaterial[] = {
    {"source",
     "the fragment shader's GLSL for the surfaces: a `void main()` that writes `fragColor`, "
     "reading `eyePosition`, `eyeNormal`, `meshColour` (0 to 1) and `uv`; `time`, "
     "`resolution`; `surfaceTexture` (a SetTexture's, when `surfaceTextured` is 1); the "
     "textures `input0` to `input2` (inputs 2 to 4); the values below; and calling "
     "`surfaceNormal()`, `lighting(normal, ambient, diffuse, specular, shininess)` (every "
     "PointLight per pixel, with a Shadows' shadow), `normalFromMap(normal, mapColour, "
     "strength)`, `shadowAt(eyePosition)` and `withFog(colour)`. Inline as a block or in a "
     "file of its own (`sourceFile: NAME.frag`); one that does not compile stops the project "
     "loading, with the driver's message at the shader's line and column"},
    {"param0", "a value the shader reads as `param0`"},
    {"param1", "read as `param1`"},
    {"param2", "read as `param2`"},
    {"param3", "read as `param3`"},
    {"vector0", "four values the shader reads as the vec4 `vector0`"},
    {"vector1", "read as the vec4 `vector1`"},
    {"colour0",
     "a colour the shader reads as the vec4 `colour0` (0 to 255 given as 0 to 1); the default "
     "shader's colour"},
    {"colour1", "read as the vec4 `colour1`"},
};
// Sharpness depends on several entries together, because the map's texels are spread over the
// light's view. At 90 degrees and 5 units from the light the view is 10 units wide, so a
// 1024-texel map has texels of about 0.01 units; a narrower angle or a larger map shrinks them.
// Softness counts these texels and so grows with them in scene units. Bias is in map depth rather
// than units, so changing the range changes what a given bias means.
constexpr ParameterNote kShadows[] = {
    {"light",
     "which light casts the shadows: 0 for the first PointLight that is on, 1 for the second, "
     "..."},
    {"target",
     "the point the light looks at, in the space the Shadows sits in (the middle of what "
     "should cast and catch shadows)"},
    {"fieldOfView",
     "the light's view angle in degrees (0 to 180, not either): wide enough to hold what casts "
     "and catches shadows, no wider (a wider view makes blurrier shadows)"},
    {"range",
     "the nearest and farthest distance from the light that shadows are worked out for "
     "(near above 0, far beyond it); a tight range makes sharper shadows"},
    {"mapSize", "the depth map's width and height in texels (16 to 4096): larger is sharper"},
    {"softness", "the width of the shadows' soft edge, in texels of the map (0: hard)"},
    {"strength", "how much of the light the shadow takes away: 0 none, 1 all of it"},
    {"bias",
     "how far, in the map's depth (0 to 1), a surface may stand behind the map and still be "
     "lit: raise it when surfaces shadow themselves in stripes, lower it when shadows come "
     "loose from their casters"},
};
// A coordinate is the plane's four numbers times (x, y, z, 1). With [1, 0, 0, 0] a vertex at x =
// 2.5 gets S = 2.5, two and a half texture widths along; [0.5, 0, 0, 0.5] would fit one width
// between x = -1 and x = 1. The plane entries matter only under their own mode, object planes for
// objectLinear and eye planes for eyeLinear. A generated Q divides the others, so S = 2 with Q = 4
// reads at 0.5. The example turns R off because it uses a flat texture with S and T.
constexpr ParameterNote kTextureMap[] = {
    {"generateS", "1: the texture's S (across) coordinate is generated; other values: it is not"},
    {"generateT", "1: the texture's T (down) coordinate is generated; other values: it is not"},
    {"generateR", "1: the R coordinate is generated (for formulas that give three)"},
    {"generateQ", "1: the Q coordinate is generated, which divides the others (projection)"},
    {"modeS",
     "S's formula: eyeLinear (from eyePlaneS in the space where the TextureMap sits), "
     "objectLinear (from objectPlaneS in the mesh's own space: the texture sticks to the "
     "object), sphereMap (a reflection of the surroundings); normalMap and reflectionMap "
     "give the normal or reflected direction, meant for three coordinates"},
    {"modeT", "T's formula, as modeS"},
    {"modeR", "R's formula, as modeS"},
    {"modeQ", "Q's formula, as modeS"},
    {"objectPlaneS",
     "objectLinear: S = a x + b y + c z + d of the vertex in the mesh's space; [1, 0, 0, 0] "
     "lays one texture width per scene unit along x"},
    {"objectPlaneT", "objectLinear: T from the vertex, as objectPlaneS"},
    {"objectPlaneR", "objectLinear: R from the vertex, as objectPlaneS"},
    {"objectPlaneQ", "objectLinear: Q from the vertex, as objectPlaneS"},
    {"eyePlaneS",
     "eyeLinear: S = a x + b y + c z + d of the vertex in the space where the TextureMap sits "
     "(fixed there: objects below that move, slide through the texture)"},
    {"eyePlaneT", "eyeLinear: T from the vertex, as eyePlaneS"},
    {"eyePlaneR", "eyeLinear: R from the vertex, as eyePlaneS"},
    {"eyePlaneQ", "eyeLinear: Q from the vertex, as eyePlaneS"},
};
// Rate and lifetime set how many particles live at a time, and maxParticles has to leave room for
// them: the example's 50 per second for 4 s need 200, exactly its limit. SceneApplyPhysics's
// example uses 25 x 4 = 100 in the same way. Without a force a particle started at upSpeed 2 rises
// 2 x 4 = 8 units in its life.
constexpr ParameterNote kPointEmitter[] = {
    {"lifetime", "how long a particle lives, in seconds"},
    {"maxParticles",
     "how many particles the Instancer keeps (0 draws none; at most 10000 in a project file)"},
    {"rate", "particles started per second"},
    {"upSpeed", "the starting speed along +Y, in units per second"},
};
// The falloff is an exponent with a minus sign in front: at distance 2 a falloff of 2 scales by a
// quarter, 0 leaves the strength alone and -1 doubles it. Pull and spin have exponents of their
// own, so one can fade while the other grows. The warning about box bodies matters when shapeKind
// changes, since the same attraction then acts about 9 times as hard.
constexpr ParameterNote kSwirl[] = {
    {"attraction",
     "the pull towards the origin of the Instancer's space, in units per second squared on a "
     "point body (a box body is pulled at its centre and 8 corners, about 9 times as hard); "
     "negative pushes away"},
    {"spin",
     "the push around the Y axis, square to the pull, in the same units (nothing on the Y "
     "axis itself); negative turns the other way"},
    {"attractionFalloff",
     "the pull is scaled by the distance to the origin to the power -attractionFalloff: 0 "
     "pulls the same everywhere, 2 weakens it with the square of the distance, negative "
     "values make it grow"},
    {"spinFalloff", "the spin is scaled by the distance to the power -spinFalloff, likewise"},
};
// Variances are half widths, not statistical ones: the example's lifetime 2.5 with 0.5 gives 2 to
// 3 s, and its speed 6 with 1 gives 5 to 7. At 120 births per second about 120 x 2.5 = 300
// particles live at once, and at most some 360, so maxParticles 400 drops none. Spread is half the
// opening, so 0.35 rad is a cone of about 40 degrees in all. A sizeVariance of 0.2 scales a
// particle by a fixed number between 0.8 and 1.2.
constexpr ParameterNote kParticleEmitter[] = {
    {"rate", "particles born per second, at a steady pace from time 0 (0 or less starts none)"},
    {"maxParticles",
     "how many particles live at once at most (0 draws none; at most 10000 in a project file); "
     "a particle due while all live is not born"},
    {"lifetime", "the mean time a particle lives, in seconds"},
    {"lifetimeVariance",
     "lifetimes spread evenly over lifetime - this .. lifetime + this, in seconds"},
    {"shape",
     "where particles start: point (at position), sphere, box, disc (in the x-z plane; each of "
     "the extents size about position) or mesh (the surface of the mesh input, scaled by size; "
     "a point without one)"},
    {"surface", "sphere, box and disc: 1 starts on the surface (a disc's rim), 0 anywhere inside"},
    {"position", "the centre of the shape in the Instancer's space"},
    {"size", "the shape's extent along x, y and z, in units (a mesh: its scale)"},
    {"direction", "the axis of the cone particles start in (no length: +Y)"},
    {"spread",
     "half the cone's opening angle in radians, 0 .. pi: 0 a thin jet, 0.5 a fountain, pi "
     "every direction"},
    {"directionMode",
     "direction: the cone is about direction; outward: about the shape's outward normal "
     "where the particle starts (a disc's face is +Y, its rim faces out)"},
    {"speed", "the mean starting speed, in units per second"},
    {"speedVariance", "speeds spread evenly over speed - this .. speed + this"},
    {"spin",
     "the starting angular speed about a random axis, in radians per second (rigid "
     "rotation shows it)"},
    {"startColour", "the colour of a particle at birth (times the material's under light)"},
    {"endColour",
     "the colour at the end of its life, faded into evenly; an alpha of 0 fades "
     "out under blending"},
    {"startSize", "the scale of the instance's mesh at birth"},
    {"endSize", "the scale at the end of its life"},
    {"sizeVariance", "each particle's sizes times 1 - this .. 1 + this, fixed per particle"},
    {"seed", "picks the random numbers: the same seed gives the same particles in every run"},
};
// It is a vector, so the direction is part of the value and down needs a minus sign, as the
// example's [0, -9.81, 0] shows. It is an acceleration and not a force, so light and heavy bodies
// fall alike: after one second from rest each moves down at 9.81 units per second, whatever the
// scene's unit stands for.
constexpr ParameterNote kGravity[] = {
    {"acceleration", "the acceleration of every body, in units per second squared"},
};
// Decay works on the speed relative to the wind, so a body ends up moving with the air, not at
// rest. With the example's linear 1.5, and quadratic at 0, about 22 % of the difference is left
// after one second: the sideways 8 falls to about 1.8, while the upward speed nears the wind's 1
// and has reached about 0.78. The quadratic part adds to this rate in proportion to the relative
// speed, so fast bodies are braked harder.
constexpr ParameterNote kDrag[] = {
    {"linear", "how fast velocities decay towards the wind's, per second (0 or more)"},
    {"quadratic", "more decay per unit of speed relative to the wind, per second"},
    {"wind", "the velocity of the air, in units per second: bodies are carried along with it"},
};
// Scale is a length and offset is counted in multiples of it: with the example's scale 1.5, moving
// the offset by 1 shifts the pattern by one swirl, 1.5 units. A larger scale gives broader swirls,
// the opposite of MeshDisplace's scale, which counts features per unit. The example pairs it with
// Drag, which takes out speed that the swirls keep putting in.
constexpr ParameterNote kTurbulence[] = {
    {"strength", "how hard the swirls push, in units per second squared about"},
    {"scale", "the size of a swirl, in units (0 pushes nothing)"},
    {"octaves", "layers of finer swirls on top, 1 .. 6"},
    {"offset", "moves the swirl pattern, in swirls; animate it to make the swirls drift"},
    {"seed", "picks the swirl pattern"},
};
// Strength is defined at distance 1, where any falloff gives a factor of 1. Further out a strength
// of 4 with falloff 2 pulls with 4 / 4 = 1 at distance 2; with the example's falloff of 0 it stays
// 4. Towards the centre a positive falloff would grow without limit, and the radius exists to
// bring the pull down to nothing there instead.
constexpr ParameterNote kAttractor[] = {
    {"position", "the point bodies are pulled towards, in the Instancer's space"},
    {"strength", "the pull at distance 1, in units per second squared; negative pushes away"},
    {"falloff",
     "the pull is scaled by the distance to the power -falloff: 0 the same everywhere, 2 with "
     "the square of the distance"},
    {"radius",
     "inside this distance the pull falls off to nothing at the centre, so bodies pass "
     "through instead of being flung out, in units"},
};
// Restitution applies to the speed into the plane: hitting at 5 with the example's 0.3 leaves at
// 1.5, and the bounce then rises to about 0.09 of the height it fell from. A value above 1 is
// allowed by the range given and adds speed at each bounce. The normal's direction matters and not
// just its line, since it says on which side the bodies are kept.
constexpr ParameterNote kFloor[] = {
    {"origin", "a point on the plane, in the Instancer's space"},
    {"normal", "the side of the plane bodies stay on (no length: +Y)"},
    {"restitution", "0 stops a body dead, 1 bounces it back as fast as it came, 0 or more"},
    {"friction",
     "how much a bounce slows sliding along the plane (Coulomb's law), 0 slides freely"},
};
// The time comes in as a parameter and not from a clock inside, so the simulation stands still
// unless something drives it. The examples link it by label to a LocalTime that is listed as an
// operator of its own, after the one that uses it. A jump forward is one single large step, so the
// result can differ from playing through the same span, while a return through 0 starts over.
constexpr ParameterNote kSceneApplyPhysics[] = {
    {"simulationTime",
     "the time the bodies are moved to, in seconds; usually a LocalTime, so the simulation "
     "follows the clip (a jump is taken in one step, going back through 0 starts again)"},
};
// The shape given here is for the physics and does not change what is drawn; that is the first
// input, with the emitter as the second. A box has extent, so it can be turned by a force that
// acts off its centre, and with the mode rigid that turning shows. Floor's example sets box and
// rigid together for tumbling cubes. With the mode kept, a spin given by the emitter stays
// invisible.
constexpr ParameterNote kInstancer[] = {
    {"shapeKind",
     "the shape each body has for the physics (its sample points and inertia): "
     "point (a single point) or box (the box of the mesh's bounds)"},
    {"rotationMode",
     "kept: each instance keeps its orientation; rigid: it turns as a rigid "
     "body; alongVelocity: its X axis follows its velocity"},
    {"stretchBySpeed", "1: each instance's X axis is scaled by its speed"},
    {"faceViewer", "non-zero: instances face the viewer (the view's rotation is cancelled)"},
};

// ---- Meshes and scene structure ----

constexpr ParameterNote kCube[] = {
    {"segments", "grid lines along x, y and z (n lines make n - 1 cells per face edge)"},
    {"size", "the extent along x, y and z, in scene units"},
};
// Segments are grid lines here and in kCube, one more than the cells between them: the example's
// [8, 8] makes 7 x 7 = 49 cells, each 4 / 7, about 0.57 units wide. The round shapes below count
// faces instead, so the same number means one more division there. For a height field under
// MeshDisplace, the number of lines limits the detail that can show.
constexpr ParameterNote kPlane[] = {
    {"segments", "grid lines along x and z (n lines make n - 1 cells)"},
    {"size", "the extent along x and z, in scene units"},
};
// The two minimums differ because a ring needs three sides to enclose anything, while two bands
// are enough from pole to pole. Below them the mesh is empty, so the object vanishes without the
// text promising a message. The example's [32, 20] looks round; MeshNormals uses [8, 5] on purpose
// to get visible facets.
constexpr ParameterNote kSphere[] = {
    {"segments",
     "faces round the Y axis (at least 3) and from pole to pole (at least 2); fewer give an "
     "empty mesh"},
    {"radius", "the distance from the centre to the surface, in scene units"},
};
// The first radius runs to the middle of the tube, not to the outer rim. The example's [0.8, 0.3]
// reaches 0.8 + 0.3 = 1.1 from the axis, leaves a hole of radius 0.5 and is 0.6 high. A tube
// radius larger than the first one closes the hole and makes the surface pass through itself.
constexpr ParameterNote kTorus[] = {
    {"segments", "faces round the Y axis and round the tube (at least 3 each)"},
    {"radii", "from the axis to the tube's centre line, and the tube's own radius"},
};
// Bottom comes before top in radii, so the example's [0.7, 0] stands on its base with the tip up,
// and [0, 0.7] would stand on its tip. Being centred, its height of 1.4 runs from y = -0.7 to 0.7;
// to rest on a plane at y = 0 it has to be raised by 0.7. One segment along the axis is enough for
// a straight side, but displacement needs more.
constexpr ParameterNote kCylinder[] = {
    {"segments", "faces round the Y axis (at least 3) and along it (at least 1)"},
    {"radii",
     "the radius at the bottom and at the top: equal for a tube, one of them 0 for a cone"},
    {"height", "the extent along Y, centred on the origin"},
    {"caps", "closed: discs close the ends; open: a tube open at both ends"},
};
// The radii are not listed here because they are the operator's float inputs, which lets each of
// them be animated. The example has five of them over a height of 1.6, so they sit at y = -0.8,
// -0.4, 0, 0.4 and 0.8, and the third, a wave between 0.22 and 0.38, makes the waist breathe.
// Segments along the profile divide the spline and need not match the number of radii.
constexpr ParameterNote kLathe[] = {
    {"segments", "faces round the Y axis (at least 3) and along the profile (at least 1)"},
    {"height", "the extent along Y from the first radius to the last, centred on the origin"},
    {"caps", "closed: discs close the ends whose radius is not 0; open: they stay open"},
};
// The windings are two whole counts in a fixed order: round the axis first, through the hole
// second. For the example's [2, 3] the tube goes twice round the axis while passing three times
// through the hole. Most of the length lies along the knot, so the first of the two segment
// numbers usually has to be the larger for a smooth curve.
constexpr ParameterNote kTorusKnot[] = {
    {"windings",
     "how often the tube winds round the Y axis and through the hole: [2, 3] is the trefoil, "
     "[3, 5] a star of five; [1, 0] is a plain ring"},
    {"segments", "faces along the knot and round the tube (at least 3 each)"},
    {"radius", "how far the knot reaches from the axis at most, in scene units"},
    {"tubeRadius", "the radius of the tube"},
};
// Noise moves both ways and brightness one way: with the example's amount 0.15 the sphere of
// radius 0.8 varies between 0.65 and 0.95, whereas a bitmap with the same amount would only push
// outwards, up to 0.95. Scale 3 makes a feature a third of a unit wide. The offset counts
// features, so the example's 4 in 8 s passes half a feature per second. Scale, offset and seed
// have no part in the bitmap mode.
constexpr ParameterNote kMeshDisplace[] = {
    {"source",
     "noise: smooth noise of the vertex's position; bitmap: the brightness of the bitmap "
     "input at the vertex's texture coordinates (nothing moves without one)"},
    {"amount",
     "how far a vertex moves along its normal at full noise (-1 .. 1) or full brightness (0 .. "
     "1), in scene units; negative moves inwards"},
    {"scale", "noise: features per scene unit (higher is finer)"},
    {"offset", "noise: moves the noise through the mesh, in features; animate it to make it flow"},
    {"seed", "noise: picks another noise pattern"},
    {"normals",
     "what the normals become after the move: kept as they were, smooth (shared where vertices "
     "meet) or flat (each face its own)"},
};
// Smooth works by position, so vertices that lie on the same spot are treated as one even where
// the mesh stores them separately, as at the edges of a cube. The weighting by area lets a large
// face count for more than a sliver beside it. MeshSubdivide's example relies on this: with shared
// normals the vertices at an edge move the same way when displaced, and the sides do not come
// apart.
constexpr ParameterNote kMeshNormals[] = {
    {"mode",
     "smooth: every vertex takes the area-weighted mean of the faces that meet at its "
     "position; flat: every face its own normal"},
};
// Growth is 4 to the power of levels: 4 levels make 256 times the faces. A mesh of 1000 faces
// would reach 4096000 after 6 levels, and a seventh would pass the limit, so higher numbers add
// nothing. The shape itself stays as it is, since new vertices lie on the old flat faces; a coarse
// sphere stays coarse.
constexpr ParameterNote kMeshSubdivide[] = {
    {"levels",
     "how often every face is split into four (0 copies the mesh; each level four times the "
     "faces, stopping before 4194304)"},
};
// The same three parameters as SceneTransform, but they act on a mesh, so the result can go on
// into other mesh operators before MeshToScene. The angles are in radians: the example's 0.785 is
// an eighth of a turn, 45 degrees. A value of 45 entered as degrees would give about seven whole
// turns and a bit.
constexpr ParameterNote kMeshTransform[] = {
    {"translation", "moves the mesh, in scene units"},
    {"rotation", "turns about x, y and z, in radians"},
    {"scale", "scales along x, y and z"},
};
// Turning towards the viewer undoes the rotation and scale that the scene operators above have
// built up and leaves the position they lead to. A flat picture on a Plane therefore keeps its
// size when a SceneTransform above it scales. Instancer has a similar switch, faceViewer, for its
// particles.
constexpr ParameterNote kMeshToScene[] = {
    {"billboard",
     "non-zero: the mesh always faces the viewer (turns and scales above it move "
     "it but do not turn it)"},
};
// The scene below is moved as a whole, without touching its meshes, which makes this the usual
// place to animate. The example's 1.571 is a quarter turn in radians. As lights sit at the origin
// of their space, the examples also use the translation to place a PointLight, such as at [2, 3,
// -3].
constexpr ParameterNote kSceneTransform[] = {
    {"translation", "moves the scene, in scene units"},
    {"rotation", "turns about x, y and z, in radians"},
    {"scale", "scales along x, y and z"},
};
constexpr ParameterNote kSceneTransformUV[] = {
    {"translation",
     "moves the texture coordinates (1 is a whole texture width or height); the picture on "
     "the objects moves the other way"},
    {"rotation",
     "turns the texture coordinates about x, y and z, in radians (z turns in the picture's plane)"},
    {"scale", "scales the texture coordinates: 2 shows the texture twice as often"},
};
constexpr ParameterNote kSceneMultiply[] = {
    {"count", "how many copies are drawn (0 none; a negative count or one above 65536 draws none)"},
    {"translation",
     "the step from one copy to the next, in scene units, in the previous copy's space"},
    {"rotation", "the turn from one copy to the next about x, y and z, in radians"},
    {"scale", "the scale from one copy to the next: each copy is scaled once more"},
};
// Several entries are three numbers of which a layout may read just the first: the example's ring
// takes 12 from count and 1.8 from size. Twelve copies stand 30 degrees apart, and a phase running
// from 0 to 12 spacings in 8 s is one full turn, so the loop closes. With turnStep 0.26 the last
// copy, number 11 from 0, is twisted by 2.86 rad. The limit is on the product: a 40 x 40 x 40 grid
// has 64000 copies and fits, 41 x 41 x 41 does not.
constexpr ParameterNote kSceneSpread[] = {
    {"layout",
     "line: along X; ring: round the Y axis in the XZ plane, from +X towards +Z; grid: rows "
     "along X, Y and Z; sphere: spread evenly over a sphere, from its top down"},
    {"count",
     "how many copies: line, ring and sphere take the first number, grid one per point of x by "
     "y by z (each 1 or more, 65536 in all at most)"},
    {"size",
     "line: its length (x); ring and sphere: the radius (x); grid: its extent along x, y and "
     "z, centred on the origin"},
    {"facing",
     "ring and sphere: kept leaves every copy as it is; outward turns each so its +Z points "
     "away from the centre, its +Y upwards as far as it can"},
    {"turnStep",
     "copy k is turned by k times this about x, y and z (radians) about its own origin"},
    {"phase",
     "ring and sphere: turns all copies round the Y axis by this many spacings (animate it "
     "to make the ring go round)"},
};
// The choice reaches one level further down than Switch2D's: the operator's own input is the list,
// and the index picks from that one's inputs. In the example index 1 skips the cube and draws the
// plane of the SceneAdd. An index outside the inputs is harmless and draws nothing, so animating
// it past the end hides the object.
constexpr ParameterNote kSceneExtract[] = {
    {"index",
     "which input of its own input is drawn, 0 for the first (for a SceneAdd, its index-th "
     "scene); outside the inputs nothing is drawn"},
};
// The lists refer to one another by index from 0. A corner is a position, a normal, a colour and a
// list of texture coordinates: [1, 0, 1, [0]] in LitMaterial's example takes position 1, the one
// normal, colour 1 and texture coordinate 0. A face names three corners, and an object names its
// faces. Removing an entry from one list shifts the later ones, so the numbers that point at them
// have to change too.
constexpr ParameterNote kExternalScene[] = {
    {"scene",
     "the stored objects: lists of positions, normals, colours, texture coordinates, corners, "
     "faces and objects, as import-obj writes them; or, in its place, obj: FILE imports an "
     "OBJ file when the project is read (the path relative to the project file)"},
};
// Eye and target are sums of two terms, so one can hold a path and the other a shake: eyePosition
// [0, 2, -6] with eyeOffset [0.1, 0, 0] looks from [0.1, 2, -6]. The units of the angles differ,
// roll being in radians and fieldOfView in degrees. The clear mask adds flags, 1 + 2 = 3 for
// colour and depth; without the depth flag, old depths can hide new surfaces. The entries marked
// as without effect remain because a project can still contain them.
constexpr ParameterNote kCamera[] = {
    {"eyePosition", "where the eye is (added to eyeOffset)"},
    {"eyeOffset", "added to eyePosition: a second term to animate apart"},
    {"unusedVector", "stored, no effect"},
    {"roll", "turn about the line of sight, in radians"},
    {"fieldOfView", "the vertical field of view, in degrees"},
    {"unusedSize", "stored, no effect"},
    {"unusedOffset", "stored, no effect"},
    {"nearPlane", "the nearest distance drawn, in scene units"},
    {"farPlane", "the farthest distance drawn, in scene units"},
    {"unusedMode", "stored, no effect"},
    {"targetOffset", "added to targetPosition: a second term to animate apart"},
    {"targetPosition", "the point looked at"},
    {"aspectRatio",
     "width / height of the picture (not taken from the window); usually a link "
     "to the settings' aspect operator"},
    {"clearColour", "the colour the frame is cleared to"},
    {"clearMask", "what is cleared first: 1 colour, 2 depth, 3 both, 0 nothing"},
};
// The modes differ in whether a drawn surface hides later ones. With testOnly a pane of glass is
// still hidden by a wall in front of it but does not block what is drawn after it behind the
// glass, which is why the text recommends it for transparent objects; the opaque ones should come
// first. With depth off, the order of drawing alone decides what is on top.
constexpr ParameterNote kZBuffer[] = {
    {"depthMode",
     "testAndWrite: hidden surfaces are hidden; testOnly: tested but not written "
     "(for transparent objects); off: no depth test"},
    {"depthFunction", "the GL depth comparison (less, lequal, ...)"},
};

// Three independent groups are gathered here: culling, the way faces are filled and the alpha
// test, whose last two entries matter only while alphaTest is on. With greater and a reference of
// 0.5, a pixel of alpha 0.6 is drawn and one of 0.4 is dropped, without any mixing. The example
// uses lines with no culling so that the far side of the cube shows through.
constexpr ParameterNote kDrawStyle[] = {
    {"cullMode", "which faces are culled: back, front, or none (both sides drawn)"},
    {"polygonMode", "how the faces not culled are drawn: point, line or fill"},
    {"alphaTest", "non-zero: pixels failing the alpha test are not drawn"},
    {"alphaFunction", "the GL alpha comparison against alphaReference (greater, ...)"},
    {"alphaReference", "the alpha, 0 to 1, the test compares with"},
};
// Which of the other entries count depends on the mode: start and end for linear, density for the
// two exponential ones. With the example's start 2 and end 20, a surface at distance 11 is halfway
// into the colour. Under exp the share of the object left is e to the power -(density x distance),
// about 37 % at density 0.1 and distance 10; exp2 squares the product, so it is thinner nearby and
// thicker far away.
constexpr ParameterNote kFog[] = {
    {"fogMode", "the GL fog formula: linear (from start to end), exp or exp2 (by density)"},
    {"fogColour", "the colour things fade into"},
    {"density", "how thick exp and exp2 fog is"},
    {"start", "linear fog: the eye distance where it begins, in scene units"},
    {"end", "linear fog: the eye distance where it is complete"},
};
// There is no position among these, because the light stands at the origin of its space and is
// moved by the transforms above it. Intensities is one vector for three separate strengths: [0, 2,
// 1] would switch the ambient part off and double the diffuse. Attenuation divides by constant +
// linear x d + quadratic x d x d, so [1, 0, 0.25] halves the light at distance 2.
constexpr ParameterNote kPointLight[] = {
    {"ambient", "the light's ambient colour"},
    {"diffuse", "the light's diffuse colour"},
    {"specular", "the light's highlight colour"},
    {"intensities", "x scales the ambient colour, y the diffuse, z the specular"},
    {"attenuation", "the GL constant, linear and quadratic falloff with distance"},
    {"enabled", "non-zero: the light is on"},
};

// A row holds the class's name, a one-sentence summary, its parameter notes and an example project
// in YAML; the braces without content mark classes that have no parameters. Names, in the rows and
// in the arrays above, have to match the spelling the examples use. Adjacent literals are joined
// without anything between them, so a space or line break has to be written inside the quotes, and
// the indentation after each \n is part of the YAML. The rows follow the order of the sections
// above, which is also the order callers see.
constexpr ClassNote kNotes[] = {
    {"FloatOperator", "A number: its value, or its input's.", kFloatOperator,
     "main:\n  - FloatOperator: {label: speed, value: 0.5}\n"},
    {"LocalTime",
     "The local time of the clip that draws the operator using it, in seconds from the clip's "
     "start (its localStart and timeScale included).",
     {},
     "main:\n  - Sinus: {inputs: [LocalTime]}\n"},
    {"SwitchFloat", "Passes on the value of one of its inputs.", kSwitchFloat,
     "main:\n  - SwitchFloat: {index: 1, inputs: [FloatOperator: {value: 1}, FloatOperator: "
     "{value: 2}]}\n"},
    {"Sinus", "A sine wave of its input: amplitude x sin(frequency x input) + offset.", kSinus,
     "main:\n  - Sinus: {amplitude: 0.5, frequency: 6.283, offset: 1, inputs: [LocalTime]}\n"},
    {"PerlinNoise1D", "Smooth noise of its input, mapped onto low .. high.", kPerlinNoise1D,
     "main:\n  - PerlinNoise1D: {octaves: 3, low: 0, high: 1, inputs: [LocalTime]}\n"},
    {"Float2Adapter",
     "Makes two float operators one 2-component value that a vector parameter can link to.",
     {},
     "main:\n  - Float2Adapter: {inputs: [FloatOperator: {value: 1}, FloatOperator: {value: "
     "2}]}\n"},
    {"Float3Adapter",
     "Makes three float operators one 3-component value that a vector parameter can link to.",
     {},
     "main:\n  - Float3Adapter: {inputs: [FloatOperator, FloatOperator, FloatOperator]}\n"},
    {"Float4Adapter",
     "Makes four float operators one 4-component value that a 4-vector or a colour parameter "
     "can link to (a colour's channels take the floats rounded, 0 to 255).",
     {},
     "# A light whose colour runs from red to yellow and back.\n"
     "main:\n  - Float4Adapter:\n      label: warm\n      inputs:\n"
     "        - FloatOperator: {value: 255}\n"
     "        - Sinus: {amplitude: 100, offset: 120, inputs: [LocalTime]}\n"
     "        - FloatOperator: {value: 40}\n        - FloatOperator: {value: 255}\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 2, -4]\n"
     "            clearColour: [20, 24, 40, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight: "
     "{diffuse: {link: warm}}]}\n"
     "                    - SceneTransform: {rotation: [0, 0.6, 0], inputs: [MeshToScene: "
     "{inputs: [Cube]}]}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: view, start: 0, end: 4}]\n"},
    {"FloatAdd", "The sum of its inputs plus an offset.", kFloatAdd,
     "# A wave lifted by 1: it swings between 0.5 and 1.5.\n"
     "main:\n  - FloatAdd: {offset: 1, inputs: [Sinus: {amplitude: 0.5, inputs: "
     "[LocalTime]}]}\n"},
    {"FloatMultiply", "The product of its inputs times a factor.", kFloatMultiply,
     "# A wave whose swing grows with time.\n"
     "main:\n  - FloatMultiply: {factor: 0.5, inputs: [LocalTime, Sinus: {inputs: "
     "[LocalTime]}]}\n"},
    {"FloatMix", "A blend of its two inputs: from the first at amount 0 to the second at 1.",
     kFloatMix,
     "# Slides from a wave to a steady 2 over four seconds.\n"
     "main:\n  - FloatMix:\n      amount: {linear: [[0, 0], [4, 1]]}\n"
     "      inputs: [Sinus: {inputs: [LocalTime]}, FloatOperator: {value: 2}]\n"},
    {"FloatClamp", "Its input held within low and high.", kFloatClamp,
     "# A wave with its lower half cut off.\n"
     "main:\n  - FloatClamp: {low: 0, high: 1, inputs: [Sinus: {inputs: [LocalTime]}]}\n"},
    {"FloatRemap", "Its input mapped from one range onto another.", kFloatRemap,
     "# A wave's -1 .. 1 turned into a scale of 0.5 .. 2.\n"
     "main:\n  - FloatRemap: {from: [-1, 1], to: [0.5, 2], inputs: [Sinus: {inputs: "
     "[LocalTime]}]}\n"},
    {"BeatPulse",
     "A decaying envelope on every beat or bar of the tempo: jumps to high on the beat and "
     "falls back to low.",
     kBeatPulse,
     "# A cube that kicks on every beat of 120 bpm and turns on every bar.\n"
     "main:\n  - BeatPulse: {label: kick, decay: 0.15, low: 1, high: 1.4, inputs: "
     "[LocalTime]}\n"
     "  - BeatPulse: {label: bar, unit: bar, decay: 0.4, low: 0, high: 0.5, inputs: "
     "[LocalTime]}\n"
     "  - Float3Adapter: {label: kickScale, inputs: [FloatOperator: {value: {link: kick}}, "
     "FloatOperator: {value: {link: kick}}, FloatOperator: {value: {link: kick}}]}\n"
     "  - Float3Adapter: {label: barTurn, inputs: [FloatOperator, FloatOperator: {value: "
     "{link: bar}}, FloatOperator]}\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 2, -4]\n"
     "            clearColour: [20, 24, 40, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - SceneTransform: {scale: {link: kickScale}, rotation: {link: "
     "barTurn}, inputs: [MeshToScene: {inputs: [Cube]}]}\n"
     "tempo: {bpm: 120, beatsPerBar: 4}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"Canvas", "A bitmap of one colour at a size of its own.", kCanvas,
     "main:\n  - Canvas: {size: [64, 64], colour: [40, 80, 160, 255]}\n"},
    {"Gradient",
     "A linear colour ramp between two points, drawn over its input (or transparent black).",
     kGradient,
     "main:\n  - Gradient: {mode: extend, start: [0, 128], end: [256, 128], startColour: [255, "
     "0, 0, 255], endColour: [0, 0, 255, 255]}\n"},
    {"Radial", "A circular colour ramp around a centre, drawn over its input.", kRadial,
     "main:\n  - Radial: {centre: [128, 128], radius: 100, innerColour: [255, 255, 255, 255]}\n"},
    {"Rect", "A filled rectangle, drawn over its input.", kRect,
     "main:\n  - Rect: {position: [64, 64], size: [127, 127], colour: [255, 255, 0, 255]}\n"},
    {"Text", "One line of text, drawn over its input.", kText,
     "main:\n  - Text: {text: \"Hello\", position: [16, 96], size: 48, colour: [255, 255, 255, "
     "255]}\n"},
    {"Transform2D", "Shifts, turns and scales its input picture, which repeats beyond its edges.",
     kTransform2D, "main:\n  - Transform2D: {rotation: 32, zoom: [300, 300], inputs: [Radial]}\n"},
    {"ImageSize", "Its input resampled to a size of its own.", kImageSize,
     "main:\n  - ImageSize: {size: [32, 32], filter: linear, inputs: [Radial]}\n"},
    {"Merge",
     "Lays each further input over the first, centred and shifted, combining the pixels by a "
     "blend function under an alpha rule.",
     kMerge, "main:\n  - Merge: {blendFunction: add, inputs: [Radial, Gradient]}\n"},
    {"PerlinNoise", "Fractal noise between two colours, at its input's size.", kPerlinNoise,
     "main:\n  - PerlinNoise: {octaves: 4, seed: 7, tileable: 1}\n"},
    {"Switch2D", "Passes one of its input pictures through.", kSwitch2D,
     "main:\n  - Switch2D: {index: 1, inputs: [Radial, Gradient]}\n"},
    {"BitmapToRender",
     "Turns a bitmap into a texture that Layer2D, effects and SetTexture can use.", kBitmapToRender,
     "main:\n  - BitmapToRender: {textureFilter: nearest, inputs: [Radial]}\n"},
    {"SceneToRender",
     "Draws a scene (through its camera) into the target bound at the time.",
     {},
     "main:\n  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs: [Camera: {clearColour: [30, 40, 80, 255], inputs: [MeshToScene: {inputs: "
     "[Cube]}]}]\ntracks:\n"
     "  - [{operator: window, start: 0, end: 4}]\n  - [{operator: view, start: 0, end: 4}]\n"},
    {"RenderTarget",
     "Played by a clip, it binds where the clips of the tracks after it draw: the window, or a "
     "texture of its own.",
     kRenderTarget,
     "main:\n  - RenderTarget: {label: offscreen, mode: offscreen, targetWidth: 256, "
     "targetHeight: 256}\n  - RenderTarget: {label: window}\n  - SceneToRender:\n"
     "      label: view\n      inputs: [Camera: {clearColour: [30, 40, 80, 255], inputs: "
     "[MeshToScene: {inputs: [Cube]}]}]\n"
     "  - Layer2D: {label: picture}\nconnections: [{target: picture, source: offscreen, "
     "position: 0}]\ntracks:\n  - [{operator: offscreen, start: 0, end: 4}]\n"
     "  - [{operator: view, start: 0, end: 4}]\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: picture, start: 0, end: 4}]\n"},
    {"Layer2D",
     "Draws its input's texture over the bound target as a moved, scaled, turned and blended "
     "rectangle.",
     kLayer2D,
     "main:\n  - RenderTarget: {label: window}\n  - Layer2D:\n      label: picture\n"
     "      alpha: 0.5\n      sourceBlend: srcAlpha\n      destinationBlend: one\n"
     "      inputs: [BitmapToRender: {inputs: [Radial]}]\ntracks:\n"
     "  - [{operator: window, start: 0, end: 4}]\n  - [{operator: picture, start: 0, end: 4}]\n"},
    {"FittedLayer2D",
     "Draws its input's texture in a box of the texture's own shape, fitted into or filling the "
     "frame or at a size in pixels, whatever aspect the viewer picks.",
     kFittedLayer2D,
     "# A backdrop that fills the frame, a title that keeps its letters' shape at 4:3 and at "
     "16:9\n# in the lower third, and a badge of 96 pixels turning in the top right corner.\n"
     "main:\n  - RenderTarget: {label: window}\n"
     "  - FittedLayer2D:\n      label: backdrop\n      fit: fill\n"
     "      inputs:\n        - BitmapToRender:\n            inputs:\n"
     "              - Gradient: {mode: extend, start: [0, 0], end: [0, 256], startColour: [60, "
     "30, 90, 255], endColour: [10, 20, 40, 255]}\n"
     "  - FittedLayer2D:\n      label: title\n      extent: 0.8\n      align: [0, -0.6]\n"
     "      inputs:\n        - BitmapToRender:\n            inputs:\n"
     "              - Text: {text: TITLE, position: [20, 40], size: 160, colour: [255, 255, "
     "255, 255], inputs: [Canvas: {size: [512, 128], colour: [40, 60, 120, 255]}]}\n"
     "  - FittedLayer2D:\n      label: badge\n      fit: pixels\n      size: [96, 0]\n"
     "      align: [0.95, 0.9]\n      rotation: {linear: [[0, 0], [4, 360]], after: cycle}\n"
     "      inputs:\n        - BitmapToRender:\n            inputs:\n"
     "              - Rect: {position: [100, 100], size: [56, 56], colour: [40, 60, 120, 255], "
     "inputs: [Radial: {radius: 250, innerColour: [255, 220, 120, 255], outerColour: [255, "
     "140, 40, 255]}]}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: backdrop, start: 0, end: 4}]\n"
     "  - [{operator: title, start: 0, end: 4}]\n  - [{operator: badge, start: 0, end: 4}]\n"},
    {"ChannelMixer",
     "Recolours its input: each output channel is a weighted sum of the input's four channels "
     "plus a constant.",
     kChannelMixer,
     "main:\n  - ChannelMixer:\n      mulR: [0.3, 0.59, 0.11, 0]\n      mulG: [0.3, 0.59, 0.11, "
     "0]\n      mulB: [0.3, 0.59, 0.11, 0]\n      inputs: [BitmapToRender: {inputs: [Radial]}]\n"},
    {"fxContrast", "Scales each channel of its input and adds an offset.", kContrast,
     "main:\n  - fxContrast: {factor: [2, 2, 2, 1], offset: [-0.5, -0.5, -0.5, 0], inputs: "
     "[BitmapToRender: {inputs: [PerlinNoise]}]}\n"},
    {"fxDetectEdgesSobel",
     "Shows the edges of its input: bright where the colour changes, black where it is flat, "
     "opaque everywhere.",
     kDetectEdgesSobel,
     "main:\n  - fxDetectEdgesSobel: {intensity: 2, radius: 0.5, inputs: [BitmapToRender: "
     "{inputs: [PerlinNoise]}]}\n"},
    {"fxPS2Blur", "Blurs its input across, then down, and can brighten it into a glow.", kPS2Blur,
     "main:\n  - fxPS2Blur: {glowFactor: 1.2, stepDivisor: 400, inputs: [BitmapToRender: "
     "{inputs: [Radial]}]}\n"},
    {"fxGaussianBlur",
     "Blurs its input smoothly across, then down, by a Gaussian of a radius in pixels: a glow "
     "or bloom without stripes (lay it over the sharp picture with an additive Layer2D).",
     kGaussianBlur,
     "main:\n  - fxGaussianBlur: {radius: 24, glow: 1.5, inputs: [BitmapToRender: "
     "{inputs: [Radial]}]}\n"},
    {"fxDisplace2D",
     "Moves each pixel of its first input by a distance and a direction read from its second "
     "input (the map) at the same place.",
     kDisplace2D,
     "main:\n  - fxDisplace2D:\n      distance: [2, 0]\n      angle: [6.283, 0]\n"
     "      inputs: [BitmapToRender: {inputs: [Radial]}, BitmapToRender: {inputs: "
     "[PerlinNoise]}]\n"},
    {"fxDistortRGB",
     "Shifts each row of its first input sideways, each channel by its own amount read from a "
     "column of its second input (the map).",
     kDistortRGB,
     "main:\n  - fxDistortRGB:\n      samplePositions: [0.2, 0.5, 0.8, 0]\n"
     "      channelScales: [0.05, 0.05, 0.05, 0]\n"
     "      inputs: [BitmapToRender: {inputs: [Radial]}, BitmapToRender: {inputs: "
     "[PerlinNoise]}]\n"},
    {"fxResize",
     "Its input stretched into a texture of a size of its own (a smaller copy blurs faster).",
     kResize,
     "main:\n  - fxResize: {resizeWidth: 128, resizeHeight: 128, inputs: [BitmapToRender: "
     "{inputs: [Radial]}]}\n"},
    {"fxShader",
     "Draws a fragment shader of the author's own over the whole result, with its inputs as "
     "textures: a post effect, or with no input a picture of its own, such as a ray-marched "
     "scene.",
     kShaderEffect,
     "# A ray-marched scene: a sphere melting into a turning box, lit from above, drawn by the\n"
     "# shader alone (no input).\n"
     "main:\n  - RenderTarget: {label: window}\n  - Layer2D:\n      label: picture\n"
     "      inputs:\n        - fxShader:\n            param0: 0.5\n"
     "            colour0: [255, 150, 60, 255]\n            source: |\n"
     "              float scene(vec3 p) {\n"
     "                float a = time * 0.7;\n"
     "                vec3 q = vec3(cos(a) * p.x + sin(a) * p.z, p.y, cos(a) * p.z - sin(a) * "
     "p.x);\n"
     "                float box = length(max(abs(q) - vec3(0.6), 0.0)) - 0.1;\n"
     "                float ball = length(p - vec3(0.0, 0.6 * sin(time), 0.0)) - 0.7;\n"
     "                float h = clamp(0.5 + (box - ball) / param0, 0.0, 1.0);\n"
     "                return mix(box, ball, h) - param0 * h * (1.0 - h);\n"
     "              }\n"
     "              vec3 normalAt(vec3 p) {\n"
     "                vec2 e = vec2(0.001, 0.0);\n"
     "                return normalize(vec3(scene(p + e.xyy) - scene(p - e.xyy),\n"
     "                                      scene(p + e.yxy) - scene(p - e.yxy),\n"
     "                                      scene(p + e.yyx) - scene(p - e.yyx)));\n"
     "              }\n"
     "              void main() {\n"
     "                vec2 p = (uv * 2.0 - 1.0) * vec2(resolution.x / resolution.y, 1.0);\n"
     "                vec3 eye = vec3(0.0, 0.0, -3.5);\n"
     "                vec3 ray = normalize(vec3(p, 1.8));\n"
     "                float t = 0.0;\n"
     "                for (int i = 0; i < 64; ++i) {\n"
     "                  float d = scene(eye + ray * t);\n"
     "                  if (d < 0.001 || t > 10.0) break;\n"
     "                  t += d;\n"
     "                }\n"
     "                vec3 sky = mix(vec3(0.05, 0.07, 0.15), vec3(0.2, 0.3, 0.5), uv.y);\n"
     "                if (t > 10.0) { fragColor = vec4(sky, 1.0); return; }\n"
     "                vec3 n = normalAt(eye + ray * t);\n"
     "                float light = max(dot(n, normalize(vec3(0.5, 1.0, -0.6))), 0.0);\n"
     "                float rim = pow(1.0 - max(dot(n, -ray), 0.0), 3.0);\n"
     "                vec3 c = colour0.rgb * (0.15 + 0.85 * light) + rim * vec3(0.4, 0.6, 1.0);\n"
     "                fragColor = vec4(c, 1.0);\n"
     "              }\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: picture, start: 0, end: 8}]\n"},
    {"DepthOfField",
     "Mixes a sharp picture (an offscreen RenderTarget, whose depth it reads) with a blurred "
     "one by each pixel's distance from the focus.",
     kDepthOfField,
     "main:\n  - RenderTarget: {label: offscreen, mode: offscreen, targetWidth: 256, "
     "targetHeight: 256}\n  - SceneToRender:\n      label: view\n      inputs:\n"
     "        - Camera:\n            eyePosition: [0, 2, -6]\n            nearPlane: 1\n"
     "            farPlane: 100\n            clearColour: [60, 90, 160, 255]\n"
     "            inputs: [MeshToScene: {inputs: [Cube]}]\n"
     "  - RenderTarget: {label: window}\n  - Layer2D:\n      label: picture\n"
     "      inputs:\n        - DepthOfField:\n            label: focus\n"
     "            focusDistance: 6\n            focusRange: 3\n            nearFar: [1, 100]\n"
     "  - fxPS2Blur: {label: blur}\nconnections:\n"
     "  - {target: focus, source: offscreen, position: 0}\n"
     "  - {target: focus, source: blur, position: 1}\n"
     "  - {target: blur, source: offscreen, position: 0}\ntracks:\n"
     "  - [{operator: offscreen, start: 0, end: 4}]\n  - [{operator: view, start: 0, end: 4}]\n"
     "  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: picture, start: 0, end: 4}]\n"},
    {"SetTexture",
     "Draws its scene with its second input's texture (a render operator, such as a "
     "BitmapToRender), using the meshes' texture coordinates.",
     kSetTexture,
     "main:\n  - SetTexture:\n      inputs:\n        - MeshToScene: {inputs: [Cube]}\n"
     "        - BitmapToRender: {inputs: [PerlinNoise]}\n"},
    {"TextureMap",
     "Draws its scene with its second input's texture, on coordinates worked out from the "
     "vertices' positions instead of the meshes' own.",
     kTextureMap,
     "main:\n  - TextureMap:\n      modeS: objectLinear\n      modeT: objectLinear\n"
     "      generateR: 0\n      inputs:\n        - MeshToScene: {inputs: [Cube]}\n"
     "        - BitmapToRender: {inputs: [PerlinNoise]}\n"},
    {"Material", "Gives the scenes below it their colours under light, and their blending.",
     kMaterial,
     "main:\n  - Material: {diffuse: [255, 128, 0, 255], blendSource: srcAlpha, "
     "blendDestination: oneMinusSrcAlpha, inputs: [MeshToScene: {inputs: [Cube]}]}\n"},
    {"LitMaterial",
     "Lights the scene below it per pixel, from every PointLight, with the meshes' vertex "
     "colours and a normal map if it is given one.",
     kLitMaterial,
     "# A torus lit per pixel and bumped by a noise used as a normal map, beside a triangle\n"
     "# of coloured vertices under the same lights.\n"
     "main:\n  - RenderTarget: {label: window}\n"
     "  - BitmapToRender:\n      label: bumps\n"
     "      inputs: [PerlinNoise: {octaves: 5, inputs: [Canvas: {size: [128, 128]}]}]\n"
     "  - SceneToRender:\n      label: draw\n      inputs:\n        - Camera:\n"
     "            eyePosition: [0, 1, -3.5]\n            clearColour: [14, 26, 52, 255]\n"
     "            inputs:\n              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - SceneTransform:\n                        translation: [0.8, 0, 0]\n"
     "                        rotation: [0.9, 0.3, 0]\n                        inputs:\n"
     "                          - LitMaterial: {label: bumpy, diffuse: [255, 165, 50, 255], "
     "shininess: 60, normalStrength: 3, inputs: [MeshToScene: {inputs: [Torus]}]}\n"
     "                    - LitMaterial:\n                        vertexColours: 1\n"
     "                        inputs:\n                          - ExternalScene:\n"
     "                              scene:\n"
     "                                positions: [[-1.5, -0.5, 0], [-0.3, -0.5, 0], [-0.9, 0.6, "
     "0]]\n"
     "                                normals: [[0, 0, -1]]\n"
     "                                colours: [[255, 40, 40, 255], [40, 255, 40, 255], [40, 40, "
     "255, 255]]\n"
     "                                texCoords: [[0, 0]]\n"
     "                                corners: [[0, 0, 0, [0]], [1, 0, 1, [0]], [2, 0, 2, [0]]]\n"
     "                                faces: [[0, 2, 1]]\n"
     "                                objects: [[0]]\n"
     "connections:\n  - {target: bumpy, source: bumps, position: 1}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: draw, start: 0, end: 4}]\n"},
    {"ShaderMaterial",
     "Draws the surfaces of the scene below it with a fragment shader of the author's own, "
     "given the scene's lights, fog and textures.",
     kShaderMaterial,
     "# A sphere in toon bands with a bright rim, from the scene's light.\n"
     "main:\n  - RenderTarget: {label: window}\n"
     "  - SceneToRender:\n      label: draw\n      inputs:\n        - Camera:\n"
     "            eyePosition: [0, 1, -3]\n            clearColour: [14, 26, 52, 255]\n"
     "            inputs:\n              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - ShaderMaterial:\n"
     "                        colour0: [120, 255, 140, 255]\n"
     "                        source: |\n"
     "                          void main() {\n"
     "                            vec3 n = surfaceNormal();\n"
     "                            vec3 l = lighting(n, vec3(0.0), vec3(1.0), vec3(0.0), 1.0);\n"
     "                            float band = floor(min(l.r, 1.0) * 4.0) / 4.0;\n"
     "                            float rim = pow(1.0 - abs(n.z), 4.0);\n"
     "                            fragColor = vec4(colour0.rgb * (0.2 + band) + rim, 1.0);\n"
     "                          }\n"
     "                        inputs: [MeshToScene: {inputs: [Sphere: {segments: [48, 24]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: draw, start: 0, end: 4}]\n"},
    {"Shadows",
     "Casts soft shadows from one light across the scene below it, onto the surfaces of the "
     "per-pixel materials (LitMaterial, ShaderMaterial).",
     kShadows,
     "# A torus floating over a floor, its shadow cast by the light above.\n"
     "main:\n  - RenderTarget: {label: window}\n"
     "  - SceneToRender:\n      label: draw\n      inputs:\n        - Camera:\n"
     "            eyePosition: [0, 2.5, -4.5]\n            clearColour: [14, 26, 52, 255]\n"
     "            inputs:\n              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [1.5, 4, -1], inputs: [PointLight]}\n"
     "                    - ZBuffer:\n                        inputs:\n"
     "                          - Shadows:\n                              softness: 2\n"
     "                              inputs:\n                                - SceneAdd:\n"
     "                                    inputs:\n"
     "                                      - LitMaterial:\n"
     "                                          diffuse: [255, 165, 50, 255]\n"
     "                                          inputs: [SceneTransform: {translation: [0, 0.6, "
     "0], rotation: [0.5, 0.7, 0], inputs: [MeshToScene: {inputs: [Torus]}]}]\n"
     "                                      - LitMaterial:\n"
     "                                          diffuse: [200, 210, 230, 255]\n"
     "                                          inputs: [SceneTransform: {translation: [0, -0.5, "
     "0], inputs: [MeshToScene: {inputs: [Plane: {size: [6, 6]}]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 4}]\n"
     "  - [{operator: draw, start: 0, end: 4}]\n"},
    {"PointEmitter", "Starts particles at the origin of the Instancer's space, moving along +Y.",
     kPointEmitter,
     "main:\n  - Instancer:\n      inputs:\n        - MeshToScene: {inputs: [Cube]}\n"
     "        - PointEmitter: {maxParticles: 200, rate: 50, lifetime: 4, upSpeed: 2}\n"},
    {"Instancer",
     "Draws its scene once per particle of its emitter, each as a body the physics can move.",
     kInstancer,
     "main:\n  - Instancer:\n      shapeKind: box\n      rotationMode: rigid\n      inputs:\n"
     "        - MeshToScene: {inputs: [Cube]}\n        - PointEmitter\n"},
    {"Swirl",
     "A force field for SceneApplyPhysics: a pull towards the origin and a push around the Y "
     "axis, each weakening or growing with the distance.",
     kSwirl,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - SceneMultiply:\n                  count: 12\n"
     "                  translation: [0.4, 0, 0]\n                  rotation: [0, 0.5, 0]\n"
     "                  inputs: [MeshToScene: {inputs: [Cube: {size: [0.2, 0.2, 0.2]}]}]\n"
     "              - PointEmitter\n"
     "        - Swirl: {attraction: 2, spin: 1, attractionFalloff: 0}\n"
     "  - LocalTime: {label: clock}\n"},
    {"ParticleEmitter",
     "Starts particles on or in a shape, in a cone of directions, with speeds and lifetimes "
     "that vary, and a colour and size over their life; the same seed gives the same "
     "particles.",
     kParticleEmitter,
     "# A fountain: a cone of sparks falling back onto a floor, fading from gold to red.\n"
     "main:\n  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 3, -8]\n"
     "            targetPosition: [0, 1.5, 0]\n            clearColour: [8, 10, 24, 255]\n"
     "            inputs:\n              - Material:\n"
     "                  ambient: [0, 0, 0, 255]\n                  diffuse: [0, 0, 0, 255]\n"
     "                  emission: [255, 255, 255, 255]\n                  inputs:\n"
     "                    - SceneApplyPhysics:\n"
     "                        simulationTime: {link: clock}\n                        inputs:\n"
     "                          - Instancer:\n                              inputs:\n"
     "                                - MeshToScene: {inputs: [Cube: {size: [0.08, 0.08, "
     "0.08]}]}\n"
     "                                - ParticleEmitter:\n"
     "                                    rate: 120\n"
     "                                    maxParticles: 400\n"
     "                                    lifetime: 2.5\n"
     "                                    lifetimeVariance: 0.5\n"
     "                                    spread: 0.35\n"
     "                                    speed: 6\n"
     "                                    speedVariance: 1\n"
     "                                    startColour: [255, 220, 120, 255]\n"
     "                                    endColour: [200, 30, 10, 255]\n"
     "                                    endSize: 0.3\n"
     "                          - ForceSum: {inputs: [Gravity, Floor: {restitution: 0.4}]}\n"
     "  - LocalTime: {label: clock}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 10}]\n"
     "  - [{operator: view, start: 0, end: 10}]\n"},
    {"Gravity", "A force field: the same acceleration for every body, wherever it is.", kGravity,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.1, 0.1, 0.1]}]}\n"
     "              - ParticleEmitter: {spread: 0.4, speed: 5}\n"
     "        - Gravity: {acceleration: [0, -9.81, 0]}\n"
     "  - LocalTime: {label: clock}\n"},
    {"Drag",
     "A force field: air resistance that slows bodies towards the wind's velocity, never "
     "past it.",
     kDrag,
     "# Sparks shot sideways are slowed and blown up by the wind.\n"
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.1, 0.1, 0.1]}]}\n"
     "              - ParticleEmitter: {direction: [1, 0, 0], spread: 0.2, speed: 8}\n"
     "        - Drag: {linear: 1.5, wind: [0, 1, 0]}\n"
     "  - LocalTime: {label: clock}\n"},
    {"Turbulence",
     "A force field of curl-noise swirls that mix particles without bunching them up.", kTurbulence,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.05, 0.05, 0.05]}]}\n"
     "              - ParticleEmitter: {rate: 100, maxParticles: 500, lifetime: 5, shape: "
     "sphere, size: [2, 2, 2], speed: 0}\n"
     "        - ForceSum: {inputs: [Turbulence: {strength: 3, scale: 1.5, octaves: 2}, Drag]}\n"
     "  - LocalTime: {label: clock}\n"},
    {"Attractor",
     "A force field that pulls bodies towards a point (or pushes them away), weakening with "
     "the distance and soft at its core.",
     kAttractor,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.05, 0.05, 0.05]}]}\n"
     "              - ParticleEmitter: {shape: box, surface: 1, size: [4, 4, 4], speed: 1, "
     "spread: 3.14}\n"
     "        - Attractor: {strength: 4, falloff: 0, radius: 0.5}\n"
     "  - LocalTime: {label: clock}\n"},
    {"Floor",
     "An endless plane that particles and bodies bounce on, with restitution and friction.", kFloor,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            shapeKind: box\n            rotationMode: rigid\n"
     "            inputs:\n              - MeshToScene: {inputs: [Cube: {size: [0.3, 0.3, 0.3]}]}\n"
     "              - ParticleEmitter: {rate: 2, maxParticles: 10, lifetime: 5, position: "
     "[0, 3, 0], spread: 0.5, speed: 1, spin: 3}\n"
     "        - ForceSum: {inputs: [Gravity, Floor: {restitution: 0.3, friction: 0.5}]}\n"
     "  - LocalTime: {label: clock}\n"},
    {"ForceSum",
     "A force field that is all of its input fields at once: their forces add up, their "
     "floors act in turn.",
     {},
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.1, 0.1, 0.1]}]}\n"
     "              - ParticleEmitter: {spread: 0.5, speed: 5}\n"
     "        - ForceSum: {inputs: [Gravity, Drag: {linear: 0.3}, Floor]}\n"
     "  - LocalTime: {label: clock}\n"},
    {"SceneApplyPhysics",
     "Moves the bodies of its Instancer under its force field to the simulation time, starting "
     "and retiring particles, and draws the Instancer.",
     kSceneApplyPhysics,
     "main:\n  - SceneApplyPhysics:\n      simulationTime: {link: clock}\n      inputs:\n"
     "        - Instancer:\n            inputs:\n"
     "              - MeshToScene: {inputs: [Cube: {size: [0.1, 0.1, 0.1]}]}\n"
     "              - PointEmitter: {maxParticles: 100, rate: 25, lifetime: 4, upSpeed: 3}\n"
     "        - Swirl: {attraction: 1, spin: 0, attractionFalloff: 0}\n"
     "  - LocalTime: {label: clock}\n"},
    {"Cube", "A box mesh of subdivided faces, centred on the origin.", kCube,
     "main:\n  - MeshToScene: {inputs: [Cube: {segments: [4, 4, 4], size: [2, 1, 1]}]}\n"},
    {"Plane", "A flat subdivided mesh in the x-z plane (y = 0), centred on the origin.", kPlane,
     "main:\n  - MeshToScene: {inputs: [Plane: {segments: [8, 8], size: [4, 4]}]}\n"},
    {"Sphere", "A smooth sphere about the origin, poles on the Y axis.", kSphere,
     "# A lit ball, turning.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [230, 140, 60, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 40\n"
     "                        inputs:\n"
     "                          - SceneTransform:\n"
     "                              rotation: {curves: [{linear: [[0, 0.3]]}, {linear: [[0, 0], "
     "[8, 6.28]]}, {linear: [[0, 0]]}]}\n"
     "                              inputs: [MeshToScene: {inputs: [Sphere: {segments: [32, 20], "
     "radius: 0.8}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"Torus", "A smooth ring round the Y axis, a tube about a circle.", kTorus,
     "# A ring tipped towards the viewer, turning.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [230, 140, 60, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 40\n"
     "                        inputs:\n"
     "                          - SceneTransform:\n"
     "                              rotation: {curves: [{linear: [[0, 0.3]]}, {linear: [[0, 0], "
     "[8, 6.28]]}, {linear: [[0, 0]]}]}\n"
     "                              inputs: [MeshToScene: {inputs: [Torus: {segments: [48, 20], "
     "radii: [0.8, 0.3]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"Cylinder", "A tube, cone or frustum along the Y axis, its ends open or closed by discs.",
     kCylinder,
     "# A cone, standing on its base.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [230, 140, 60, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 40\n"
     "                        inputs:\n"
     "                          - SceneTransform:\n"
     "                              rotation: {curves: [{linear: [[0, 0.3]]}, {linear: [[0, 0], "
     "[8, 6.28]]}, {linear: [[0, 0]]}]}\n"
     "                              inputs: [MeshToScene: {inputs: [Cylinder: {segments: [32, 1], "
     "radii: [0.7, 0], height: 1.4}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"Lathe",
     "A smooth surface turned round the Y axis from a profile of radii (its float inputs, "
     "bottom to top, evenly spaced, joined by a spline): vases, goblets, bells, pillars.",
     kLathe,
     "# A vase whose waist breathes.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [90, 160, 220, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 40\n"
     "                        inputs:\n"
     "                          - MeshToScene:\n"
     "                              inputs:\n"
     "                                - Lathe:\n"
     "                                    segments: [48, 40]\n"
     "                                    height: 1.6\n"
     "                                    inputs:\n"
     "                                      - FloatOperator: {value: 0.3}\n"
     "                                      - FloatOperator: {value: 0.6}\n"
     "                                      - Sinus: {amplitude: 0.08, offset: 0.3, inputs: "
     "[LocalTime]}\n"
     "                                      - FloatOperator: {value: 0.45}\n"
     "                                      - FloatOperator: {value: 0.5}\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"TorusKnot",
     "A smooth tube swept along a knot that winds round the Y axis and through its own hole.",
     kTorusKnot,
     "# A trefoil knot, turning.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [230, 140, 60, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 40\n"
     "                        inputs:\n"
     "                          - SceneTransform:\n"
     "                              rotation: {curves: [{linear: [[0, 0.3]]}, {linear: [[0, 0], "
     "[8, 6.28]]}, {linear: [[0, 0]]}]}\n"
     "                              inputs: [MeshToScene: {inputs: [TorusKnot: {windings: [2, 3], "
     "radius: 1, tubeRadius: 0.2}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"MeshDisplace",
     "A copy of its input mesh with the vertices moved along their normals by noise or by a "
     "bitmap's brightness, the normals then recomputed. A finely divided Plane displaced by a "
     "bitmap is a height field (a landscape from PerlinNoise).",
     kMeshDisplace,
     "# A lumpy ball whose bumps flow through it.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [200, 170, 120, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 30\n"
     "                        inputs:\n"
     "                          - MeshToScene:\n"
     "                              inputs:\n"
     "                                - MeshDisplace:\n"
     "                                    amount: 0.15\n"
     "                                    scale: 3\n"
     "                                    offset: {curves: [{linear: [[0, 0], [8, 4]]}, {linear: "
     "[[0, 0]]}, {linear: [[0, 0]]}]}\n"
     "                                    inputs: [Sphere: {segments: [64, 40], radius: 0.8}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"MeshNormals", "A copy of its input mesh with the normals recomputed, smooth or flat.",
     kMeshNormals,
     "# A faceted gem: a coarse sphere shaded flat.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [200, 170, 120, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 30\n"
     "                        inputs: [MeshToScene: {inputs: [MeshNormals: {mode: flat, inputs: "
     "[Sphere: {segments: [8, 5], radius: 0.9}]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"MeshSubdivide",
     "A copy of its input mesh with every face split into four, as many times as asked; the "
     "shape stays, ready for displacement.",
     kMeshSubdivide,
     "# A cube split finely enough for noise to carve it (smooth normals hold its edges "
     "together).\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 1.2, -3]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 3, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [200, 170, 120, 255]\n"
     "                        specular: [255, 255, 255, 255]\n"
     "                        shininess: 30\n"
     "                        inputs: [MeshToScene: {inputs: [MeshDisplace: {amount: 0.12, scale: "
     "4, inputs: [MeshNormals: {inputs: [MeshSubdivide: {levels: 4, inputs: [Cube: {size: [1.2, "
     "1.2, 1.2]}]}]}]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"MeshTransform", "A copy of its input mesh, moved, turned and scaled.", kMeshTransform,
     "main:\n  - MeshToScene: {inputs: [MeshTransform: {rotation: [0, 0.785, 0], inputs: "
     "[Cube]}]}\n"},
    {"MeshToScene", "Makes a mesh a scene that can be drawn.", kMeshToScene,
     "main:\n  - MeshToScene: {inputs: [Plane]}\n"},
    {"SceneTransform", "Moves, turns and scales the scene below it.", kSceneTransform,
     "main:\n  - SceneTransform: {translation: [0, 1, 0], rotation: [0, 1.571, 0], inputs: "
     "[MeshToScene: {inputs: [Cube]}]}\n"},
    {"SceneTransformUV",
     "Moves, turns and scales the texture coordinates of the scene below it, so its textures "
     "slide, turn or repeat.",
     kSceneTransformUV,
     "main:\n  - SetTexture:\n      inputs:\n"
     "        - SceneTransformUV: {scale: [2, 2, 1], inputs: [MeshToScene: {inputs: [Cube]}]}\n"
     "        - BitmapToRender: {inputs: [PerlinNoise]}\n"},
    {"SceneMultiply",
     "Draws the scene below it count times, each copy moved, turned and scaled once more than "
     "the one before.",
     kSceneMultiply,
     "main:\n  - SceneMultiply: {count: 8, translation: [1, 0, 0], rotation: [0, 0.4, 0], "
     "inputs: [MeshToScene: {inputs: [Cube]}]}\n"},
    {"SceneSpread",
     "Draws the scene below it on a line, a ring, a grid or a sphere of copies, each placed "
     "(and, for a ring or sphere, turned outwards if asked) by a transform of its own.",
     kSceneSpread,
     "# Twelve cubes on a turning ring, facing out, each a little more twisted.\n"
     "main:\n"
     "  - RenderTarget: {label: window}\n  - SceneToRender:\n      label: view\n"
     "      inputs:\n        - Camera:\n            eyePosition: [0, 3, -5]\n"
     "            clearColour: [16, 20, 36, 255]\n            inputs:\n"
     "              - SceneAdd:\n                  inputs:\n"
     "                    - SceneTransform: {translation: [2, 4, -3], inputs: [PointLight]}\n"
     "                    - Material:\n"
     "                        diffuse: [90, 200, 230, 255]\n"
     "                        inputs:\n"
     "                          - SceneSpread:\n"
     "                              layout: ring\n"
     "                              count: [12, 1, 1]\n"
     "                              size: [1.8, 0, 0]\n"
     "                              facing: outward\n"
     "                              turnStep: [0, 0, 0.26]\n"
     "                              phase: {linear: [[0, 0], [8, 12]]}\n"
     "                              inputs: [MeshToScene: {inputs: [Cube: {size: [0.25, 0.5, "
     "0.1]}]}]\n"
     "tracks:\n  - [{operator: window, start: 0, end: 8}]\n"
     "  - [{operator: view, start: 0, end: 8}]\n"},
    {"SceneExtract", "Draws one of the inputs of the scene operator below it, picked by index.",
     kSceneExtract,
     "main:\n  - SceneExtract: {index: 1, inputs: [SceneAdd: {inputs: [MeshToScene: {inputs: "
     "[Cube]}, MeshToScene: {inputs: [Plane]}]}]}\n"},
    {"ExternalScene",
     "A scene stored in the project: meshes imported from an OBJ file, one per object, drawn "
     "in order.",
     kExternalScene,
     "main:\n  - ExternalScene:\n      scene:\n"
     "        positions: [[0, 0, 0], [1, 0, 0], [0, 1, 0]]\n        normals: [[0, 0, -1]]\n"
     "        colours: [[255, 255, 255, 255]]\n        texCoords: [[0, 0], [1, 0], [0, 1]]\n"
     "        corners: [[0, 0, 0, [0]], [1, 0, 0, [1]], [2, 0, 0, [2]]]\n"
     "        faces: [[0, 2, 1]]\n        objects: [[0]]\n"},
    {"Camera",
     "Clears the frame and looks from the eye at the target with a perspective, for the scene "
     "below it; it sits directly under a SceneToRender.",
     kCamera,
     "main:\n  - Camera: {eyePosition: [0, 2, -6], targetPosition: [0, 0, 0], fieldOfView: 60, "
     "clearColour: [30, 40, 80, 255], inputs: [MeshToScene: {inputs: [Cube]}]}\n"},
    {"ZBuffer", "Sets the depth test for the scene below it.", kZBuffer,
     "main:\n  - ZBuffer: {depthMode: testOnly, inputs: [MeshToScene: {inputs: [Cube]}]}\n"},
    {"DrawStyle", "Sets culling, polygon mode and the alpha test for the scenes below it.",
     kDrawStyle,
     "main:\n  - DrawStyle: {cullMode: none, polygonMode: line, inputs: [MeshToScene: {inputs: "
     "[Cube]}]}\n"},
    {"Fog", "Fades the scenes below it into a colour with distance.", kFog,
     "main:\n  - Fog: {start: 2, end: 20, fogColour: [0, 0, 0, 255], inputs: [MeshToScene: "
     "{inputs: [Cube]}]}\n"},
    {"PointLight",
     "A light at the origin of the space it sits in; set up before drawing, it lights "
     "everything drawn in the scene, not only its own inputs.",
     kPointLight,
     "# Placed above and in front of the cube: a light inside a closed mesh lights nothing.\n"
     "main:\n  - SceneAdd:\n      inputs:\n        - SceneTransform: {translation: [2, 3, -4], "
     "inputs: [PointLight: {diffuse: [255, 240, 220, 255]}]}\n"
     "        - MeshToScene: {inputs: [Cube]}\n"},
    {"SceneAdd",
     "Draws all its input scenes, in order.",
     {},
     "main:\n  - SceneAdd: {inputs: [MeshToScene: {inputs: [Cube]}, MeshToScene: {inputs: "
     "[Plane]}]}\n"},
};

}  // namespace

// Hands out a view of the table itself, in table order and without copying. The table has static
// storage, so the view and the rows in it stay valid until the program ends, and a caller may keep
// pointers to them but cannot change them. The length comes from the array, so a new row needs no
// count to be updated.
std::span<const ClassNote> classNotes() {
  return kNotes;
}

// Looks a class up by walking the table from the top, which is quick enough for a table of this
// size and needs no index built at start-up. The comparison is exact, including case and prefix:
// fxShader is found, while FxShader and Shader are not. The result points into the table, belongs
// to it and has to be checked for null before use.
const ClassNote* classNote(std::string_view className) {
  // The loop variable has to be a reference. The address of a copy would point at a local that is
  // gone once the function returns, whereas this one is the address of the row in kNotes.
  for (const ClassNote& note : kNotes) {
    // The first match ends the search, so if a name were entered twice the later row would stay
    // unreachable here, though classNotes() would still list it. The comparison is by content, so
    // the caller's name need not be the same pointer or end in a zero byte.
    if (className == note.className) return &note;
  }
  // Reached for a name without a row, and for an empty name too, since no row has one. Null is the
  // ordinary answer here and not an error, so it is left to the caller what to say about an
  // unknown class.
  return nullptr;
}

}  // namespace halvik
