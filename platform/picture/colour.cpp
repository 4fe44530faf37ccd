// Colour conversion to sRGB with lcms2, on the already scaled image: a few million pixels at most.
#include "platform/picture/picture_formats.h"

#include <lcms2.h>

#include <QColorSpace>

#include <memory>

namespace platform::picture {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

void Transform(QImage& image, cmsHPROFILE source)
{
    if (image.isNull() || cmsGetColorSpace(source) != cmsSigRgbData) return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return;
    // RGB32 is 0xAARRGGBB in host order: B, G, R, A in memory on the little-endian hosts we build for.
    const cmsUInt32Number format = TYPE_BGRA_8;
    cmsHTRANSFORM transform = cmsCreateTransform(source, format, srgb.get(), format, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_COPY_ALPHA);
    if (!transform) return;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        cmsDoTransform(transform, line, line, static_cast<cmsUInt32Number>(width));
    }
    cmsDeleteTransform(transform);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
}

}  // namespace

void ConvertIccToSrgb(QImage& image, const QByteArray& icc)
{
    if (icc.isEmpty()) return;
    // Qt recognises the common sRGB profiles that cameras embed: no transform for them.
    QColorSpace space = QColorSpace::fromIccProfile(icc);
    if (space.isValid() && space == QColorSpace(QColorSpace::SRgb)) return;
    Profile source(cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size())));
    if (source) Transform(image, source.get());
}

void ConvertNclxToSrgb(QImage& image, int primaries, int transfer)
{
    // Chromaticities (x, y) of red, green, blue and white (H.273 table 2).
    struct Primaries {
        int code;
        double r[2], g[2], b[2], w[2];
    };
    static const Primaries kPrimaries[] = {
        {1, {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}},    // BT.709 / sRGB
        {4, {0.670, 0.330}, {0.210, 0.710}, {0.140, 0.080}, {0.310, 0.316}},      // BT.470 M
        {5, {0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}},    // BT.601 625
        {6, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {0.3127, 0.3290}},    // BT.601 525
        {7, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {0.3127, 0.3290}},    // SMPTE 240M
        {9, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}},    // BT.2020
        {11, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}},     // DCI-P3
        {12, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}},   // Display P3
    };
    const Primaries* p = nullptr;
    for (const Primaries& candidate : kPrimaries)
        if (candidate.code == primaries) p = &candidate;
    // 2 is "unspecified": taken as sRGB, as a picture without a profile is.
    if (!p) return;
    // sRGB's own primaries with a display curve: shown as sRGB, as every viewer does.
    if (primaries == 1 && transfer != 4 && transfer != 5 && transfer != 8) return;

    // The curve from coded value to linear light.
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
    case 1: case 6: case 14: case 15: {  // BT.709 family
        const cmsFloat64Number params[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        curve = cmsBuildParametricToneCurve(nullptr, 4, params);
        break;
    }
    case 13: case 2: {  // sRGB; unspecified taken as sRGB
        const cmsFloat64Number params[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, params);
        break;
    }
    case 4: curve = cmsBuildGamma(nullptr, 2.2); break;
    case 5: curve = cmsBuildGamma(nullptr, 2.8); break;
    case 8: curve = cmsBuildGamma(nullptr, 1.0); break;
    default: return;  // PQ, HLG and the rest: not a conversion to guess at
    }
    if (!curve) return;
    const cmsCIExyY white{p->w[0], p->w[1], 1.0};
    const cmsCIExyYTRIPLE rgb{{p->r[0], p->r[1], 1.0}, {p->g[0], p->g[1], 1.0}, {p->b[0], p->b[1], 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile source(cmsCreateRGBProfile(&white, &rgb, curves));
    cmsFreeToneCurve(curve);
    if (source) Transform(image, source.get());
}

}  // namespace platform::picture
