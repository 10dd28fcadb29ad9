#pragma once

#include <cmath>

/** How many points a waveform view draws and how many samples each stands for. */
struct PointPlan
{
    float pointsBudget = 0.0f;    // drawn points per screen: the screen's width times the resolution
    double samplesPerPoint = 0.0; // a power of two, halved
    int numPoints = 0;

    /** Few enough samples are visible to draw every one of them. */
    bool isSampleBySample() const noexcept { return samplesPerPoint <= 5.0; }
};

/** The plan for the view viewStart..viewEnd (inclusive) on a screen `screenWidth` pixels wide: each point
    stands for 2^ceil(log2(len / budget)) / 2 samples, so that blocks stay aligned while scrolling and the
    number of points lies between the budget and twice the budget, whatever the zoom. */
inline PointPlan planPoints(int viewStart, int viewEnd, float screenWidth, float resolution) noexcept
{
    PointPlan plan;
    plan.pointsBudget = screenWidth * resolution;
    const double length = (double)viewEnd - (double)viewStart + 1.0;
    if (!(plan.pointsBudget > 0.0f) || length < 1.0)
        return plan;
    plan.samplesPerPoint = std::exp2(std::ceil(std::log2(length / plan.pointsBudget))) * 0.5;
    plan.numPoints = (int)(length / plan.samplesPerPoint);
    return plan;
}
