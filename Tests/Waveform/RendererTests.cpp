/*
 * Tests for drawing waveforms. One table checks how planPoints turns a view length, screen width
 * and resolution into samples per point and a point count. The draw helper builds a WaveformCache
 * over the whole buffer and a WaveformScene, plans it like the editor, and calls drawWaveform into
 * a transparent image, keeping the image and the rows it reports. extentOfColumn and coveredPixels
 * measure coverage in that image. Snapshots write PNGs of several zooms, and the Painter tests
 * drive SamplePainter through setSample, appendToPath and painting.
 */
#include "Components/SamplePainter.h"
#include "Components/WaveformPicture.h"
#include "TestAudio.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// ---- How many points, standing for how many samples -----------------------------------------------------

struct PlanCase
{
    // Number of samples in the view; the test places it from sample 1000, inclusive at both ends.
    int viewLength;
    // Their product is the point budget, e.g. 1920 * 0.25 = 480.
    float screenWidth, resolution;
    double samplesPerPoint;
    int numPoints;
    // In the rows below, 4 or fewer samples per point is sample by sample, and 8 is not.
    bool sampleBySample;
};

class PointPlanTable : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(PointPlanTable, FollowsTheScreenNotTheComponent)
{
    const auto c = GetParam();
    // Only the view's length and the screen width go in, not the component's width, which is what
    // the test's name holds the plan to.
    const auto plan = planPoints(1000, 1000 + c.viewLength - 1, c.screenWidth, c.resolution);
    EXPECT_EQ(plan.samplesPerPoint, c.samplesPerPoint) << c.viewLength;
    EXPECT_EQ(plan.numPoints, c.numPoints) << c.viewLength;
    EXPECT_EQ(plan.isSampleBySample(), c.sampleBySample) << c.viewLength;
}

// The rows follow one rule: samples per point is the largest power of two strictly below length /
// budget, and numPoints is length divided by it, rounded down. For example, 48000 / 480 = 100
// gives 64 and 750 points, 3840 / 480 = 8 gives 4 and 960, and 3841 gives 8 and 480.
INSTANTIATE_TEST_SUITE_P(
    Views, PointPlanTable,
    ::testing::Values(
        // The editor (resolution 0.25) on a 1920-pixel screen: a budget of 480 points.
        PlanCase{48000, 1920, 0.25f, 64, 750, false}, PlanCase{4800000, 1920, 0.25f, 8192, 585, false},
        PlanCase{28800000, 1920, 0.25f, 32768, 878, false}, PlanCase{2000, 1920, 0.25f, 4, 500, true},
        PlanCase{3840, 1920, 0.25f, 4, 960, true}, PlanCase{3841, 1920, 0.25f, 8, 480, false},
        PlanCase{480, 1920, 0.25f, 0.5, 960, true}, PlanCase{150, 1920, 0.25f, 0.25, 600, true},
        PlanCase{2, 1920, 0.25f, 0.00390625, 512, true},
        // The navigator (resolution 0.2): a budget of 384.
        PlanCase{48000, 1920, 0.2f, 64, 750, false},
        // No screen and no width: nothing to draw.
        PlanCase{48000, 0, 0.25f, 0, 0, true}));

// ---- Drawing
// ------------------------------------------------------------------------------------------------

constexpr int W = 800, H = 200;

// The sample at i is amplitude * sin(2π * cycles * i / length), the same on every channel, so one
// cycle peaks at length / 4 and dips at 3 * length / 4.
juce::AudioBuffer<float> sine(int channels, int length, double cycles, float amplitude = 1.0f)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample(
                c, i, amplitude * (float)std::sin(juce::MathConstants<double>::twoPi * cycles * i / length));
    return b;
}

struct Drawn
{
    juce::Image image;
    juce::Range<int> rows;
};

// Screen width and component size default to the same 800 pixels, so a test can pull them apart to
// show the plan follows the screen.
Drawn draw(const juce::AudioBuffer<float>& buffer, int viewStart, int viewEnd, float gain = 1.0f,
           bool mono = false, int primary = 0, float screenWidth = W, int width = W, int height = H)
{
    WaveformCache cache;
    cache.update(buffer, 0, buffer.getNumSamples());
    WaveformScene scene{buffer, cache};
    scene.viewStart = viewStart;
    scene.viewEnd = viewEnd;
    scene.gain = gain;
    scene.mono = mono;
    // Resolution 0.25 is the editor's, so an 800-pixel screen gives a budget of 200 points.
    scene.plan = planPoints(viewStart, viewEnd, screenWidth, 0.25f);
    scene.primaryChannel = primary;
    scene.colour = juce::Colours::black;
    scene.width = (float)width;
    scene.height = (float)height;
    // Zero widths or heights still get a one-pixel image to draw into.
    Drawn d{juce::Image(juce::Image::ARGB, std::max(1, width), std::max(1, height), true), {}};
    juce::Image::BitmapData pixels(d.image, juce::Image::BitmapData::readWrite);
    WaveformScratch scratch;
    // Tests treat an empty row range as nothing drawn.
    d.rows = drawWaveform(pixels, scene, scratch);
    return d;
}

/** The topmost and bottommost rows of column x with at least half coverage. */
std::pair<int, int> extentOfColumn(const juce::Image& image, int x)
{
    // -1 is returned for a column with no pixel at half coverage.
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(x, y).getAlpha() >= 128)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return {top, bottom};
}

int coveredPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

TEST(Drawing, TheGainScalesTheWaveformOnceAtEveryZoom)
{
    // One cycle of a full-scale sine at half gain: its peak (at sample 100,000) reaches a quarter of the
    // height from the top, drawn from the caches, from the samples and sample by sample alike.
    const auto buffer = sine(1, 400000, 1.0);
    // With a budget of 200 points, the whole buffer gives 1024 samples per point, 20001 samples
    // give 64, and 1001 samples give 4, which is sample by sample.
    for (auto [start, end] : {std::pair{0, 399999}, std::pair{90000, 110000}, std::pair{99500, 100500}})
    {
        const auto d = draw(buffer, start, end, 0.5f);
        int top = H, bottom = -1;
        for (int x = 0; x < W; ++x)
        {
            const auto [t, b] = extentOfColumn(d.image, x);
            if (t >= 0)
                top = std::min(top, t), bottom = std::max(bottom, b);
        }
        // The stroke adds up to its half thickness (2.5 pixels here) beyond the values.
        EXPECT_NEAR(top, H / 4, 3) << start << ".." << end;
        // Only the whole view holds the dip at sample 300,000, drawn at H/2 + 0.5 * 0.5 * H/2 =
        // 3H/4.
        if (start == 0)
        {
            EXPECT_NEAR(bottom, 3 * H / 4, 3);
        }
    }
}

TEST(Drawing, ThePrimaryChannelIsOnTopAtFullStrengthAndTheOthersFainter)
{
    // Channel 0 silent, channel 1 at +0.5: two flat lines.
    juce::AudioBuffer<float> buffer(2, 1000);
    buffer.clear();
    for (int i = 0; i < 1000; ++i)
        buffer.setSample(1, i, 0.5f);
    // A value v is drawn at H/2 - v * H/2, so 0.5 lands at row 50 and silence at row 100.
    const int yOfChannel1 = H / 4, yOfChannel0 = H / 2;
    for (int primary : {0, 1})
    {
        const auto d = draw(buffer, 100, 199, 1.0f, false, primary);
        const float alpha0 = d.image.getPixelAt(W / 2, yOfChannel0 + 1).getFloatAlpha();
        const float alpha1 = d.image.getPixelAt(W / 2, yOfChannel1).getFloatAlpha();
        EXPECT_NEAR(primary == 0 ? alpha0 : alpha1, 1.0f, 0.02f) << primary;
        EXPECT_NEAR(primary == 0 ? alpha1 : alpha0, 0.6f, 0.03f) << primary;
    }
}

// The average of 0.5 and 0 is 0.25, at row 100 - 25 = 75 = 3H/8; nothing may appear at H/4, where
// channel 0 alone would be drawn.
TEST(Drawing, MonoDrawsOneCurveOfTheAverageAtFullStrength)
{
    juce::AudioBuffer<float> buffer(2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        buffer.setSample(0, i, 0.5f);
        buffer.setSample(1, i, 0.0f);
    }
    const auto d = draw(buffer, 100, 199, 1.0f, true);
    EXPECT_NEAR(d.image.getPixelAt(W / 2, H * 3 / 8).getFloatAlpha(), 1.0f, 0.02f);
    EXPECT_EQ(d.image.getPixelAt(W / 2, H / 4).getAlpha(), 0);
}

TEST(Drawing, DotsMarkTheSamplesOnlyWhenAtMost150AreVisible)
{
    const auto buffer = sine(1, 10000, 10.0, 0.0f); // silence: a flat line at the middle
    // On a 1920-pixel screen the line is about 1 pixel either side of the middle; the dots reach
    // 0.003125 * W = 2.5 pixels.
    const auto withDots = draw(buffer, 0, 149, 1.0f, false, 0, 1920.0f);
    // View 0..149 holds 150 samples, and 0..150 holds 151, one past the limit.
    const auto withoutDots = draw(buffer, 0, 150, 1.0f, false, 0, 1920.0f);
    EXPECT_GT(withDots.image.getPixelAt(0, H / 2 - 2).getAlpha(), 100);
    EXPECT_LT(withoutDots.image.getPixelAt(0, H / 2 - 2).getAlpha(), 30);
}

TEST(Drawing, TheCentreLineRunsAcrossTheWholeWidth)
{
    const auto buffer = sine(1, 1000, 1.0, 0.0f);
    const auto d = draw(buffer, 0, 999);
    for (int x : {0, W / 3, W - 1})
        EXPECT_GT(d.image.getPixelAt(x, H / 2).getAlpha(), 0) << x;
}

TEST(Drawing, DegenerateViewsAndSizesDrawNothing)
{
    const auto buffer = sine(2, 1000, 3.0);
    juce::AudioBuffer<float> empty(2, 0), oneFrame(2, 1), noChannels(0, 100);
    oneFrame.clear();
    EXPECT_TRUE(draw(empty, 0, 0).rows.isEmpty());
    // A one-frame buffer can only give the view 0..0, which has no width.
    EXPECT_TRUE(draw(oneFrame, 0, 0).rows.isEmpty());
    EXPECT_TRUE(draw(noChannels, 0, 99).rows.isEmpty());
    EXPECT_TRUE(draw(buffer, 500, 500).rows.isEmpty()) << "view without width";
    EXPECT_TRUE(draw(buffer, 600, 500).rows.isEmpty()) << "view end before start";
    // End 1000 is one past the last index of a 1000-sample buffer.
    EXPECT_TRUE(draw(buffer, 0, 1000).rows.isEmpty()) << "view past the end";
    // Components of no size, or one pixel, and no screen width: no crash, nothing wrong.
    for (int width : {0, 1, 2})
        for (float screen : {0.0f, (float)width, 1920.0f})
        {
            const auto d = draw(buffer, 0, 999, 1.0f, false, 0, screen, width, H);
            // The bound is the image's whole area, so this mostly shows that drawing returns at
            // these sizes.
            EXPECT_LE(coveredPixels(d.image), std::max(1, width) * H) << width;
        }
}

TEST(Drawing, HugeValuesStayFinite)
{
    juce::AudioBuffer<float> buffer(1, 1000);
    for (int i = 0; i < 1000; ++i)
        buffer.setSample(0, i, i % 2 == 0 ? 1.0e30f : -std::numeric_limits<float>::infinity());
    buffer.setSample(0, 500, std::numeric_limits<float>::quiet_NaN());
    for (auto [start, end] : {std::pair{0, 999}, std::pair{400, 600}})
        EXPECT_FALSE(draw(buffer, start, end).rows.isEmpty());
}
} // namespace

namespace
{

TEST(Snapshots, RendererAtSeveralZooms)
{
    const auto buffer = viewtest::musicLike(48000 * 8);
    const auto folder = juce::File(TOVREL_SNAPSHOT_DIR);
    folder.createDirectory();
    for (int length : {48000 * 8, 48000, 3200, 600, 120, 40})
    {
        // Puts sample 96000 (two seconds in) a third of the way into the view; for the
        // eight-second length the start is negative and clamped to 0.
        const int start = 48000 * 2 - length / 3;
        const auto d = draw(buffer, std::max(0, start), std::max(0, start) + length - 1, 1.0f, false, 1,
                            1600.0f, 1600, 400);
        juce::Image shown(juce::Image::RGB, 1600, 400, true);
        {
            juce::Graphics g(shown);
            // The waveform image is transparent, so it is composited onto an opaque background
            // before saving.
            g.fillAll(juce::Colour(0xFFFDF6C3));
            g.drawImageAt(d.image, 0, 0);
        }
        juce::PNGImageFormat png;
        auto file = folder.getChildFile("renderer-" + juce::String(length) + ".png");
        // JUCE's FileOutputStream appends to an existing file, so the old snapshot is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(png.writeImageToStream(shown, out));
    }
}
} // namespace

namespace
{
TEST(Painter, ARecordingThatGrowsInPlaceIsDrawnAsItGrows)
{
    ListenableAtomic<int> primary{0};
    SamplePainter painter(primary, 0.25f, nullptr);
    painter.setScreenWidth(1920.0f);
    juce::AudioBuffer<float> recording(1, 96000);
    recording.clear();
    painter.setSample(recording);

    const auto topRowCovered = [&]
    {
        const auto image = testsupport::renderComponent(painter, 800, 200);
        int covered = 0;
        for (int x = 0; x < 800; ++x)
            covered += image.getPixelAt(x, 12).getAlpha() > 128 ? 1 : 0;
        return covered;
    };
    EXPECT_EQ(topRowCovered(), 0);

    // The first half is recorded: a loud square wave. Only the caches over it are extended.
    for (int i = 0; i < 48000; ++i)
        recording.setSample(0, i, (i / 50) % 2 == 0 ? 0.95f : -0.95f);
    // Tells the painter that samples 0..48000 changed, so it extends only the caches over them.
    painter.appendToPath(0, 48000);
    const int covered = topRowCovered();
    // Half of 96000 samples is recorded, so about 400 of the 800 columns should be covered.
    EXPECT_GT(covered, 300);
    EXPECT_LT(covered, 450);
}

TEST(Painter, NoWidthOrOnePixelDrawsNothingWrong)
{
    ListenableAtomic<int> primary{0};
    SamplePainter painter(primary, 0.25f, nullptr);
    auto sample = viewtest::musicLike(48000);
    painter.setSample(sample);
    for (int width : {0, 1, 2, 3})
    {
        painter.setSize(width, 100);
        // Four pixels wide is enough for each painter width tried.
        juce::Image image(juce::Image::ARGB, 4, 100, true);
        juce::Graphics g(image);
        painter.paintEntireComponent(g, false);
        EXPECT_GE(painter.getPointPlan().numPoints, 0) << width;
    }
}
} // namespace
