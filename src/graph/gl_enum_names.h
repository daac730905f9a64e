// Names for the OpenGL enumerants that integer parameters carry (blend factors, compare
// functions, texture filters, fog modes, texture-coordinate generation): the GL names in
// lowerCamel without the GL_ prefix, shared by every class that passes such a value on.
#pragma once

#include "graph/operator_class.h"

namespace halvik {

inline constexpr NamedValue kBlendFactorNames[] = {
    {0, "zero"},
    {1, "one"},
    {0x0300, "srcColor"},
    {0x0301, "oneMinusSrcColor"},
    {0x0302, "srcAlpha"},
    {0x0303, "oneMinusSrcAlpha"},
    {0x0304, "dstAlpha"},
    {0x0305, "oneMinusDstAlpha"},
    {0x0306, "dstColor"},
    {0x0307, "oneMinusDstColor"},
    {0x0308, "srcAlphaSaturate"},
    {0x8001, "constantColor"},
    {0x8002, "oneMinusConstantColor"},
    {0x8003, "constantAlpha"},
    {0x8004, "oneMinusConstantAlpha"},
};

// Depth and alpha test functions.
inline constexpr NamedValue kCompareFunctionNames[] = {
    {0x0200, "never"},   {0x0201, "less"},     {0x0202, "equal"},  {0x0203, "lequal"},
    {0x0204, "greater"}, {0x0205, "notequal"}, {0x0206, "gequal"}, {0x0207, "always"},
};

// Magnification-style filters (no mipmaps).
inline constexpr NamedValue kTextureFilterNames[] = {
    {0x2600, "nearest"},
    {0x2601, "linear"},
};

// Minification filters, mipmapped ones included.
inline constexpr NamedValue kMipmapFilterNames[] = {
    {0x2600, "nearest"},
    {0x2601, "linear"},
    {0x2700, "nearestMipmapNearest"},
    {0x2701, "linearMipmapNearest"},
    {0x2702, "nearestMipmapLinear"},
    {0x2703, "linearMipmapLinear"},
};

inline constexpr NamedValue kFogModeNames[] = {
    {0x2601, "linear"},
    {0x0800, "exp"},
    {0x0801, "exp2"},
};

inline constexpr NamedValue kTextureGenModeNames[] = {
    {0x2400, "eyeLinear"}, {0x2401, "objectLinear"},  {0x2402, "sphereMap"},
    {0x8511, "normalMap"}, {0x8512, "reflectionMap"},
};

}  // namespace halvik
