#include "Runtime/Animation/AnimationCurve.h"
#include <algorithm>

int CurveWrapFromWrapMode(int wrapMode)
{
    if (wrapMode == kWrapModeLoop)
        return kCurveWrapRepeat;
    if (wrapMode == kWrapModePingPong)
        return kCurveWrapPingPong;
    return kCurveWrapClamp;
}

int WrapModeFromCurveWrap(int curveWrap)
{
    if (curveWrap == kCurveWrapRepeat)
        return kWrapModeLoop;
    if (curveWrap == kCurveWrapPingPong)
        return kWrapModePingPong;
    return kWrapModeClampForever;
}

template <class T>
void AnimationCurve<T>::SetKeys(const KeyframeType* keys, int count)
{
    m_Curve.assign(keys, keys + (count > 0 ? count : 0));
    InvalidateCache();
    std::sort(m_Curve.begin(), m_Curve.end(),
              [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
    InvalidateCache();
}

template class AnimationCurve<float>;
